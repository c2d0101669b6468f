# The Windows builds: the shell, the twelve programs, and (in the x86_64 build)
# the tests that run under Wine.

include(cmake/shipped.cmake)
target_compile_options(launcher PRIVATE ${LAUNCHER_SHIPPED_FLAGS})

add_library(shell STATIC
  shell/application.cpp
  shell/boxes.cpp
  shell/files.cpp
  shell/process.cpp)
target_include_directories(shell PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(shell PRIVATE ${LAUNCHERS_WARNINGS} ${LAUNCHER_SHIPPED_FLAGS})
target_compile_definitions(shell PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX WINVER=0x0501 _WIN32_WINNT=0x0501)
target_link_libraries(shell PUBLIC comdlg32 gdi32)
target_link_libraries(launcher PUBLIC shell)

foreach(deliverable IN LISTS LAUNCHER_DELIVERABLES)
  add_executable(${deliverable} WIN32 profiles/entry.cpp)
  target_compile_definitions(${deliverable} PRIVATE LAUNCHER_PROFILE=${deliverable})
  target_compile_options(${deliverable} PRIVATE ${LAUNCHERS_WARNINGS} ${LAUNCHER_SHIPPED_FLAGS})
  target_link_libraries(${deliverable} PRIVATE launcher shell)
  target_link_options(${deliverable} PRIVATE ${LAUNCHER_SHIPPED_LINK_OPTIONS})
endforeach()

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  include(cmake/wine-tests.cmake)
endif()
