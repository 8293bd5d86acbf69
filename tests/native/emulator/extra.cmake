# The emulator's device logic lives with the tool; zlib checks its PNG output.
find_package(ZLIB REQUIRED)
target_link_libraries(native_emulator PRIVATE handset_emu_core ZLIB::ZLIB)
