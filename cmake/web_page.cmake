# The page: the link writes ragbrawl.js / .wasm / .data into a stage folder (the data file holds
# assets/ under /assets and the cut-down font under /fonts); tools/web/stamp.mjs then writes the
# served page into RAGBRAWL_WEB_OUT: content-named files, index.html and sw.js that know them, the
# manifest with the icons of tools/web/draw_icons.py, and brotli and gzip copies.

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
set(web_stage "${CMAKE_BINARY_DIR}/page")
set(web_icons "${web_stage}/icons/icon-192.png" "${web_stage}/icons/icon-512.png" "${web_stage}/icons/icon-maskable-512.png")
add_custom_command(OUTPUT ${web_icons}
  COMMAND "${RAGBRAWL_PYTHON}" "${CMAKE_SOURCE_DIR}/tools/web/draw_icons.py" "${web_stage}/icons"
  DEPENDS "${CMAKE_SOURCE_DIR}/tools/web/draw_icons.py"
  COMMENT "Drawing the page's icons" VERBATIM)

find_program(RAGBRAWL_NODE NAMES node nodejs REQUIRED)
find_program(RAGBRAWL_BROTLI brotli REQUIRED)
find_program(RAGBRAWL_GZIP gzip REQUIRED)
set(web_sources index.html page.js sw.js)
list(TRANSFORM web_sources PREPEND "${CMAKE_SOURCE_DIR}/web/")
set(web_stamp "${CMAKE_BINARY_DIR}/page.stamp")
add_custom_command(OUTPUT "${web_stamp}"
  COMMAND "${RAGBRAWL_NODE}" "${CMAKE_SOURCE_DIR}/tools/web/stamp.mjs" --stage "${web_stage}"
          --web "${CMAKE_SOURCE_DIR}/web" --out "${RAGBRAWL_WEB_OUT}"
  COMMAND "${CMAKE_COMMAND}" -E touch "${web_stamp}"
  DEPENDS ragbrawl "$<TARGET_FILE:ragbrawl>" ${web_icons} ${web_sources} "${CMAKE_SOURCE_DIR}/tools/web/stamp.mjs"
  COMMENT "Writing the page into ${RAGBRAWL_WEB_OUT} (content-named, compressed)" VERBATIM)
add_custom_target(ragbrawl_web_page ALL DEPENDS "${web_stamp}")

add_dependencies(ragbrawl ragbrawl_web_fonts)
# emscripten's JavaScript optimiser needs Debian's node-acorn, which sits outside node's search path.
set_target_properties(ragbrawl PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${web_stage}" SUFFIX ".js"
  RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs"
  LINK_DEPENDS "${web_font_files};${web_assets};${CMAKE_SOURCE_DIR}/web/pre.js")
# 32 MB to start: a stage holds about 13 MB (the songs stream rather than sit decoded), and the
# memory grows if a scene wants more.
target_link_options(ragbrawl PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sEXPORTED_FUNCTIONS=_main,_ragbrawl_report,_ragbrawl_frame_stats,_ragbrawl_ui_find,_ragbrawl_update_safe_area,_ragbrawl_number_text,_ragbrawl_scene_names,_ragbrawl_object_text,_ragbrawl_ui_targets
  -sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString
  -lidbfs.js -lwebsocket.js
  # SDL's audio calls these from its JavaScript (a file, so no shell sees their '$').
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/library_funcs.json"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/pre.js"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file ${web_fonts}@/fonts")
