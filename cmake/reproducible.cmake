# Byte-identical Windows binaries from one commit, whatever the build folder
# or the time of the build:
#   - no build paths: source and build folders are mapped to fixed names in
#     everything the compiler writes (__FILE__, debug information);
#   - no time stamps: the linker writes 0 in the PE header, export and
#     resource directories instead of the link time;
#   - no debug information in a Release build, and its symbols stripped, so
#     nothing that names the machine's files is left to vary.
# __DATE__ and __TIME__ follow SOURCE_DATE_EPOCH when it is set (scripts/
# package.sh sets it to the commit's time); the code does not use them.
add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=/tavelink>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=/tavelink-build>")
add_link_options(-Wl,--no-insert-timestamp)
if(CMAKE_BUILD_TYPE STREQUAL "Release" OR CMAKE_BUILD_TYPE STREQUAL "MinSizeRel")
  add_link_options(-s)
endif()
