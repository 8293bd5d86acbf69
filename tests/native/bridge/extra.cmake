# The SIP bridge's portable part.
target_link_libraries(native_bridge PRIVATE tavelink_bridge_core)
target_include_directories(native_bridge SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/third_party/include)
