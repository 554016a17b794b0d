# The page: ragbrawl.js / .wasm / .data next to index.html in RAGBRAWL_WEB_OUT. The data file
# holds assets/ under /assets and the cut-down font under /fonts.

set(RAGBRAWL_WEB_OUT "${CMAKE_SOURCE_DIR}/build/web" CACHE PATH "Where the page is written")
file(MAKE_DIRECTORY "${RAGBRAWL_WEB_OUT}")

# The CJK font holds tens of thousands of glyphs; the page carries only those the game's texts use.
find_program(PYFTSUBSET pyftsubset REQUIRED)
find_program(RAGBRAWL_PYTHON python3 REQUIRED)
set(RAGBRAWL_CJK_DIR "/usr/share/fonts/opentype/noto" CACHE PATH "Noto Sans CJK (fonts-noto-cjk)")
file(GLOB_RECURSE web_text_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/*.cpp" "${CMAKE_SOURCE_DIR}/src/*.h")
set(web_fonts "${CMAKE_BINARY_DIR}/fonts")
set(web_chars "${CMAKE_BINARY_DIR}/font-chars.txt")
add_custom_command(OUTPUT "${web_chars}"
  COMMAND "${RAGBRAWL_PYTHON}" "${CMAKE_SOURCE_DIR}/tools/web/font_chars.py" "${CMAKE_SOURCE_DIR}/src" > "${web_chars}"
  DEPENDS "${CMAKE_SOURCE_DIR}/tools/web/font_chars.py" ${web_text_sources}
  COMMENT "Collecting the characters of the game's texts" VERBATIM)
set(web_font_files)
foreach(weight Regular Bold)
  set(out "${web_fonts}/NotoSansCJKsc-${weight}.otf")
  # Face 2 of the collection is the simplified Chinese one.
  add_custom_command(OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${web_fonts}"
    COMMAND "${PYFTSUBSET}" "${RAGBRAWL_CJK_DIR}/NotoSansCJK-${weight}.ttc" --font-number=2
            "--text-file=${web_chars}" "--output-file=${out}" --layout-features=* --no-hinting
            --desubroutinize
    DEPENDS "${web_chars}" "${RAGBRAWL_CJK_DIR}/NotoSansCJK-${weight}.ttc"
    COMMENT "Cutting Noto Sans CJK SC ${weight} down to the game's characters" VERBATIM)
  list(APPEND web_font_files "${out}")
endforeach()
add_custom_target(ragbrawl_web_fonts DEPENDS ${web_font_files})

file(GLOB_RECURSE web_assets CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/*")
set(web_shell index.html page.js)
set(web_shell_out)
foreach(f ${web_shell})
  add_custom_command(OUTPUT "${RAGBRAWL_WEB_OUT}/${f}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_SOURCE_DIR}/web/${f}" "${RAGBRAWL_WEB_OUT}/${f}"
    DEPENDS "${CMAKE_SOURCE_DIR}/web/${f}" VERBATIM)
  list(APPEND web_shell_out "${RAGBRAWL_WEB_OUT}/${f}")
endforeach()
add_custom_target(ragbrawl_web_shell ALL DEPENDS ${web_shell_out})

add_dependencies(ragbrawl ragbrawl_web_fonts ragbrawl_web_shell)
# emscripten's JavaScript optimiser needs Debian's node-acorn, which sits outside node's search path.
set_target_properties(ragbrawl PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${RAGBRAWL_WEB_OUT}" SUFFIX ".js"
  RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs"
  LINK_DEPENDS "${web_font_files};${web_assets};${CMAKE_SOURCE_DIR}/web/pre.js")
target_link_options(ragbrawl PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sEXPORTED_FUNCTIONS=_main,_ragbrawl_report,_ragbrawl_frame_stats,_ragbrawl_ui_find,_ragbrawl_update_safe_area
  -sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString
  -lidbfs.js -lwebsocket.js
  # SDL's audio calls these from its JavaScript (a file, so no shell sees their '$').
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/library_funcs.json"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/pre.js"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file ${web_fonts}@/fonts")
