# The real-device library's portable rules, built here for the native tests.
target_sources(native_kelvaro PRIVATE ${CMAKE_SOURCE_DIR}/kelvaro/hid_rules.cpp)
