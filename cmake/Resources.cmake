# Compiles resources/quorvex.rc with llvm-rc into quorvex.res and embeds the bytes as the
# static library qv_resources (qv_resource_data, qv_resource_size; platform/res reads them).
# The icon is drawn by a host program, resources/make_icon.cpp, run at build time.
find_program(LLVM_RC NAMES llvm-rc llvm-rc-14 llvm-rc-15 REQUIRED)

set(QV_RC ${CMAKE_SOURCE_DIR}/resources/quorvex.rc)
set(QV_ICO ${CMAKE_BINARY_DIR}/quorvex.ico)
set(QV_RES ${CMAKE_BINARY_DIR}/quorvex.res)
set(QV_RES_CPP ${CMAKE_BINARY_DIR}/quorvex_res.cpp)

add_executable(qv-make-icon ${CMAKE_SOURCE_DIR}/resources/make_icon.cpp)

add_custom_command(OUTPUT ${QV_ICO}
  COMMAND qv-make-icon ${QV_ICO}
  DEPENDS qv-make-icon
  COMMENT "Drawing quorvex.ico" VERBATIM)

# No C preprocessor (llvm-rc would need clang for it): the script uses plain numbers.
# llvm-rc reads any argument starting with '/' as a possible option, so a checkout under
# /c... or /u... would lose its input file to /C or /U; "--" ends the options first.
add_custom_command(OUTPUT ${QV_RES}
  COMMAND ${LLVM_RC} /no-preprocess /C 65001 /I ${CMAKE_BINARY_DIR} /FO ${QV_RES} -- ${QV_RC}
  DEPENDS ${QV_RC} ${QV_ICO}
  COMMENT "Compiling quorvex.rc" VERBATIM)

add_custom_command(OUTPUT ${QV_RES_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${QV_RES} -DOUTPUT=${QV_RES_CPP}
          -P ${CMAKE_SOURCE_DIR}/resources/embed.cmake
  DEPENDS ${QV_RES} ${CMAKE_SOURCE_DIR}/resources/embed.cmake
  COMMENT "Embedding quorvex.res" VERBATIM)

add_library(qv_resources STATIC ${QV_RES_CPP})

# DrawIcon draws through the graphics layer's draw target.
target_link_libraries(qv_res PUBLIC qv_gdi)
