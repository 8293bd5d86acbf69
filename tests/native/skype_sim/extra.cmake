# The Skype simulator's engine is portable; it is built here from the tool's source.
target_sources(native_skype_sim PRIVATE ${CMAKE_SOURCE_DIR}/tools/skype_sim/sim_engine.cpp)
