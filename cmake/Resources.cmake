# Compiles resources/quorvex.rc with llvm-rc into quorvex.res and embeds the bytes as
# qv_resources (see platform/res for the reader). Until the script exists the library is
# empty.
find_program(LLVM_RC NAMES llvm-rc llvm-rc-14 llvm-rc-15 REQUIRED)
add_library(qv_resources INTERFACE)
