# The web build's libraries. scripts/web-deps builds SDL2, SDL2_mixer, Bullet and FreeType with
# emscripten and links them under build/web-deps/; here they become the same targets and variables
# that the desktop build gets from pkg-config and find_package, so the rest of the build is shared.
# Header-only libraries (glm, nlohmann-json, stb) come from Debian's packages through a folder of
# links, so that no host system header is ever on the include path.

set(RAGBRAWL_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web-deps" CACHE PATH "Web libraries (scripts/web-deps)")
foreach(dep sdl2 sdl2_mixer bullet freetype)
  if(NOT EXISTS "${RAGBRAWL_WEB_DEPS}/${dep}/.complete")
    message(FATAL_ERROR "web build: ${RAGBRAWL_WEB_DEPS}/${dep} is missing; run scripts/web build")
  endif()
endforeach()

function(ragbrawl_web_library name)
  cmake_parse_arguments(arg "" "" "INCLUDES;LIBS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${arg_INCLUDES}"
                                           INTERFACE_LINK_LIBRARIES "${arg_LIBS}")
endfunction()

set(web_sdl "${RAGBRAWL_WEB_DEPS}/sdl2")
set(web_mixer "${RAGBRAWL_WEB_DEPS}/sdl2_mixer")
set(web_bullet "${RAGBRAWL_WEB_DEPS}/bullet")
set(web_ft "${RAGBRAWL_WEB_DEPS}/freetype")
ragbrawl_web_library(PkgConfig::SDL2 INCLUDES "${web_sdl}/include/SDL2" LIBS "${web_sdl}/lib/libSDL2.a")
ragbrawl_web_library(PkgConfig::SDL2_MIXER INCLUDES "${web_mixer}/include/SDL2"
  LIBS "${web_mixer}/lib/libSDL2_mixer.a;PkgConfig::SDL2")
ragbrawl_web_library(PkgConfig::FREETYPE INCLUDES "${web_ft}/include/freetype2" LIBS "${web_ft}/lib/libfreetype.a")
# WebGL2 comes with emscripten's GL library; fonts are files, not fontconfig.
ragbrawl_web_library(PkgConfig::EPOXY)
ragbrawl_web_library(PkgConfig::FONTCONFIG)
set(BULLET_INCLUDE_DIRS "${web_bullet}/include/bullet")
set(BULLET_LIBRARIES "${web_bullet}/lib/libBulletDynamics.a" "${web_bullet}/lib/libBulletCollision.a"
  "${web_bullet}/lib/libLinearMath.a")

set(web_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${web_headers}")
foreach(dir glm nlohmann stb)
  if(NOT EXISTS "/usr/include/${dir}")
    message(FATAL_ERROR "web build: /usr/include/${dir} is missing (scripts/setup-deps installs it)")
  endif()
  file(CREATE_LINK "/usr/include/${dir}" "${web_headers}/${dir}" SYMBOLIC)
endforeach()
ragbrawl_web_library(glm::glm INCLUDES "${web_headers}")
ragbrawl_web_library(nlohmann_json::nlohmann_json INCLUDES "${web_headers}")

# The engine logs exceptions from callbacks, so they stay on, as WebAssembly's own exceptions:
# emscripten's JavaScript ones send every call that may unwind through a JavaScript trampoline
# (invoke_*); without them the page's frame at 6x throttling (web/bench) took a fifth less time
# and the wasm is 0.4 MB smaller. emscripten's libc++ still spells coroutines the experimental way.
# Its libc++ also lacks floating-point to_chars/from_chars: platform/number_text.h stands in.
add_compile_options(-fwasm-exceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fwasm-exceptions)
# One lean build, no debug info. The game's code at -O3: measured in the page (web/bench), its
# ticks ran 10 to 18 % faster than at -O2 for 80 KB more; -msimd128 (the libraries too) gained
# nothing over that and -flto lost. The libraries stay at -O2 (scripts/web-deps).
set(CMAKE_C_FLAGS_RELEASE "-O3 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O3 -DNDEBUG")
set(RAGBRAWL_TESTS OFF CACHE BOOL "" FORCE)
set(RAGBRAWL_BENCH OFF CACHE BOOL "" FORCE)
