# Tests that run the real Win32 code under Wine, built beside the programs they
# run: the i686 build tests the shipped programs, the x86_64 build their twins.
# ctest starts them through CMAKE_CROSSCOMPILING_EMULATOR; run ctest inside
# scripts/with-wine.sh so that they have a prefix, a display and a wineserver.
# Labels: "files" (the Win32 file operations), "e2e" (runs of the real
# programs), "resources".
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# The Windows name of the folder of the programs, as Wine maps / to Z:.
string(REPLACE "/" "\\\\" LAUNCHER_BIN_DIR_WINDOWS "Z:${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")

# Wine's desktop, held up for the whole run by a program of its own (see
# tests/e2e/desktop_keeper.cpp): a fixture of every test that shows windows.
add_executable(desktop_keeper tests/e2e/desktop_keeper.cpp)
target_compile_options(desktop_keeper PRIVATE ${LAUNCHERS_WARNINGS})
# In the background with its output elsewhere, so that ctest does not wait for it.
add_test(NAME wine_desktop_up
  COMMAND sh -c "\"$0\" \"$1\" hold </dev/null >/dev/null 2>&1 & exec \"$0\" \"$1\" wait"
          ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:desktop_keeper>)
add_test(NAME wine_desktop_down COMMAND desktop_keeper stop)
set_tests_properties(wine_desktop_up PROPERTIES FIXTURES_SETUP wine_desktop)
set_tests_properties(wine_desktop_down PROPERTIES FIXTURES_CLEANUP wine_desktop)
set(wine_desktop_tests FIXTURES_REQUIRED wine_desktop)

# What the Win32 tests and the end-to-end driver share (tests/support/): names,
# files byte for byte, the events programs log.
add_library(test_support STATIC tests/support/files.cpp tests/support/event_log.cpp)
target_compile_options(test_support PRIVATE ${LAUNCHERS_WARNINGS})
target_compile_definitions(test_support PUBLIC NOMINMAX PRIVATE "LAUNCHER_BIN_DIR=\"${LAUNCHER_BIN_DIR_WINDOWS}\"")
target_include_directories(test_support PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(test_support PUBLIC GTest::gtest)

# The real file operations, the path file on real files, the module's start,
# and the file test beside the sign of life.
add_executable(win32_tests tests/win32/files_test.cpp tests/win32/held_files_test.cpp tests/win32/ansi_test.cpp
  tests/win32/clipboard_test.cpp
  tests/win32/dll_search_test.cpp
  tests/win32/process_test.cpp tests/win32/sign_of_life_test.cpp)
target_compile_options(win32_tests PRIVATE ${LAUNCHERS_WARNINGS})
target_link_libraries(win32_tests PRIVATE launcher shell test_support GTest::gtest_main)
add_dependencies(win32_tests module_probe)  # the module its start test starts
gtest_discover_tests(win32_tests DISCOVERY_MODE PRE_TEST PROPERTIES RUN_SERIAL TRUE LABELS files ${wine_desktop_tests})

# GravaCaminho run for real, and the lock it applies, its keep and its undo,
# recorded through this program's own imports of the security calls.
add_executable(installer_tests tests/win32/grava_caminho_test.cpp tests/win32/report_test.cpp tests/win32/lock_test.cpp
                               tests/win32/lock_undo_test.cpp tests/win32/kept_keys_test.cpp)
target_compile_options(installer_tests PRIVATE ${LAUNCHERS_WARNINGS})
target_link_libraries(installer_tests PRIVATE installer_lock test_support GTest::gtest_main)
add_dependencies(installer_tests GravaCaminho Mensagens)
# The messages' source, which the test reads the table of Mensagens.dll against.
string(REPLACE "/" "\\\\" launcher_messages_source_windows "Z:${CMAKE_SOURCE_DIR}/launcher/mensagens.mc")
target_compile_definitions(installer_tests PRIVATE "LAUNCHER_MESSAGES_SOURCE=\"${launcher_messages_source_windows}\"")
gtest_discover_tests(installer_tests DISCOVERY_MODE PRE_TEST TEST_FILTER "-VerificarServidor.*"
  PROPERTIES RUN_SERIAL TRUE LABELS files)
target_link_libraries(installer_tests PRIVATE report_act installer_acts)

# The MSI's check, called on an installer session of a package the test makes.
# A program of its own: msi.dll takes a second or more to load under Wine,
# which every test of installer_tests would pay, and its listing needs longer
# than the default 5 s where 32-bit code is emulated.
add_executable(check_tests tests/win32/verifica_caminhos_test.cpp)
target_compile_options(check_tests PRIVATE ${LAUNCHERS_WARNINGS})
target_link_libraries(check_tests PRIVATE test_support msi GTest::gtest_main)
add_dependencies(check_tests VerificaCaminhos)
gtest_discover_tests(check_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES RUN_SERIAL TRUE
  LABELS files)

# A stand-in for a module program: records how it was started.
add_executable(module_probe tests/e2e/module_probe.cpp)
target_compile_options(module_probe PRIVATE ${LAUNCHERS_WARNINGS})

# A hook library the driver puts into a launcher to hold it while its window
# is on the screen.
add_library(form_pause SHARED tests/e2e/form_pause.cpp)
set_target_properties(form_pause PROPERTIES PREFIX "")
target_compile_options(form_pause PRIVATE ${LAUNCHERS_WARNINGS})
target_include_directories(form_pause PRIVATE ${CMAKE_SOURCE_DIR})
# Linked as the programs are, with GCC's runtime inside: the i686 GCC would
# otherwise import libgcc_s_dw2-1.dll and libstdc++-6.dll, which no launcher's
# folder holds, and the library would not load. On x86 a CALLBACK export is
# named FormShownHook@12 unless told otherwise; the driver asks for it by its
# plain name, on both architectures.
target_link_options(form_pause PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--kill-at)

# A DLL that the tests put beside a program under a system DLL's name: it
# marks where it was loaded from. Built without the C runtime, so that it
# imports only kernel32.dll and no name it could be planted under.
add_library(planted SHARED tests/e2e/planted_dll.cpp)
set_target_properties(planted PROPERTIES PREFIX "")
target_compile_options(planted PRIVATE ${LAUNCHERS_WARNINGS} ${LAUNCHER_SHIPPED_FLAGS})
target_link_options(planted PRIVATE -nostdlib -s)
target_link_libraries(planted PRIVATE kernel32)

# LaunchTavrelin as it runs where the system has no SetDefaultDllDirectories
# (Windows XP; Vista and 7 without its update), which Wine always has: the
# same program, built with the lookup left out.
add_executable(xp_search_launcher WIN32 program/entry.cpp shell/dll_search.cpp
  ${LAUNCHER_RESOURCE_DIR}/LaunchTavrelin.rc)
add_dependencies(xp_search_launcher launcher_icons)
target_compile_definitions(xp_search_launcher PRIVATE LAUNCHER_PROFILE=LaunchTavrelin
  SHELL_TEST_WITHOUT_DEFAULT_DLL_DIRECTORIES)
target_compile_options(xp_search_launcher PRIVATE
  "$<$<COMPILE_LANGUAGE:CXX>:${LAUNCHERS_WARNINGS};${LAUNCHER_SHIPPED_FLAGS}>")
target_link_libraries(xp_search_launcher PRIVATE launcher shell)
target_link_options(xp_search_launcher PRIVATE ${LAUNCHER_SHIPPED_LINK_OPTIONS})

# The Windows-side driver that runs the real launchers as a user would.
add_library(e2e_harness STATIC tests/e2e/harness.cpp)
target_compile_options(e2e_harness PRIVATE ${LAUNCHERS_WARNINGS})
target_link_libraries(e2e_harness PUBLIC test_support gdi32)
add_dependencies(e2e_harness module_probe form_pause ${LAUNCHER_DELIVERABLES})

# A test program of the driver: its sources, then the harness and GoogleTest.
function(add_e2e_program name)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE ${LAUNCHERS_WARNINGS})
  target_link_libraries(${name} PRIVATE e2e_harness launcher GTest::gtest_main)
endfunction()

add_e2e_program(e2e_tests
  tests/e2e/first_run_test.cpp
  tests/e2e/launch_test.cpp
  tests/e2e/dll_search_test.cpp
  tests/e2e/window_test.cpp)
add_dependencies(e2e_tests planted xp_search_launcher GravaCaminho)
gtest_discover_tests(e2e_tests DISCOVERY_MODE PRE_TEST PROPERTIES RUN_SERIAL TRUE LABELS e2e ${wine_desktop_tests})

# Faults, bad input and load: runs of the real launchers with what the user
# meets, exit codes and files before and after. The load test starts 240
# launchers, so these get a generous timeout.
add_e2e_program(e2e_faults
  tests/e2e/faults.cpp
  tests/e2e/faults_test.cpp
  tests/e2e/load_test.cpp)
gtest_discover_tests(e2e_faults DISCOVERY_MODE PRE_TEST TEST_FILTER "-SmallDisk.*"
  PROPERTIES RUN_SERIAL TRUE TIMEOUT 900 LABELS e2e ${wine_desktop_tests})
# A full disk needs a tmpfs mounted under the Wine prefix: a script of its own.
add_test(NAME e2e_small_disk
  COMMAND ${CMAKE_SOURCE_DIR}/tests/e2e/small-disk.sh $<TARGET_FILE:e2e_faults>)
set_tests_properties(e2e_small_disk PROPERTIES RUN_SERIAL TRUE SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS e2e
  ${wine_desktop_tests})

# The test file server (tests/fileserver/fileserver.py): shares reached as
# \\servidor\<share> and the mapped drive N:, on, slow or off, mounted for the
# tests that need them, with Wine's desktop held by a keeper of its own. Its
# setup starts the wineserver afresh (Wine reads a drive's type when it
# starts), so it comes before any desktop keeper.
set(FILE_SERVER_STATE ${CMAKE_BINARY_DIR}/fileserver)
string(REPLACE "/" "\\\\" file_server_state_windows "Z:${FILE_SERVER_STATE}")
set(file_server_script /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/fileserver/fileserver.py)
add_test(NAME file_server_up COMMAND ${file_server_script} up ${FILE_SERVER_STATE})
add_test(NAME file_server_desktop_up
  COMMAND sh -c "\"$0\" \"$1\" hold file_server </dev/null >/dev/null 2>&1 & exec \"$0\" \"$1\" wait file_server"
          ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:desktop_keeper>)
add_test(NAME file_server_desktop_down COMMAND desktop_keeper stop file_server)
add_test(NAME file_server_down COMMAND ${file_server_script} down ${FILE_SERVER_STATE})
set_tests_properties(file_server_up file_server_desktop_up PROPERTIES FIXTURES_SETUP file_server)
set_tests_properties(file_server_desktop_down file_server_down PROPERTIES FIXTURES_CLEANUP file_server)
set_tests_properties(file_server_up PROPERTIES SKIP_RETURN_CODE 77)
set_tests_properties(file_server_desktop_up wine_desktop_up PROPERTIES DEPENDS file_server_up)
set_tests_properties(file_server_down PROPERTIES DEPENDS file_server_desktop_down)

# A module program with a window of its own, for who has the front.
add_executable(window_module tests/e2e/window_module.cpp)
target_compile_options(window_module PRIVATE ${LAUNCHERS_WARNINGS})
target_link_options(window_module PRIVATE -mwindows)

# The launchers with their modules on the file server.
add_e2e_program(e2e_server tests/e2e/server_test.cpp)
add_dependencies(e2e_server window_module)
target_compile_definitions(e2e_server PRIVATE "FILE_SERVER_STATE=\"${file_server_state_windows}\"")
gtest_discover_tests(e2e_server DISCOVERY_MODE PRE_TEST PROPERTIES RUN_SERIAL TRUE TIMEOUT 300 LABELS e2e
  FIXTURES_REQUIRED file_server)

# GravaCaminho /verificar on the file server: a dead server within the
# bound, and the twelve module tests waiting on it side by side.
target_compile_definitions(installer_tests PRIVATE "FILE_SERVER_STATE=\"${file_server_state_windows}\"")
gtest_discover_tests(installer_tests DISCOVERY_MODE PRE_TEST TEST_FILTER "VerificarServidor.*"
  PROPERTIES RUN_SERIAL TRUE TIMEOUT 300 LABELS e2e FIXTURES_REQUIRED file_server)

# The twelve programs run for real, each behaviour its profile decides.
add_e2e_program(profile_tests tests/e2e/profiles_test.cpp)
gtest_discover_tests(profile_tests DISCOVERY_MODE PRE_TEST PROPERTIES RUN_SERIAL TRUE LABELS e2e ${wine_desktop_tests})

# The icon, version resource and manifest of the built programs, and ASLR and
# DEP in them and in the MSI's DLL; the x86_64 build also reads the shipped
# 32-bit programs of the win32 build beside it.
set(resource_test_builds "\"${LAUNCHER_BIN_DIR_WINDOWS}\", \"${LAUNCHER_MANIFEST_ARCHITECTURE}\"")
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(LAUNCHER_SHIPPED_BIN_DIR ${CMAKE_SOURCE_DIR}/build/win32/bin CACHE PATH
      "where the 32-bit programs are whose resources the tests also read")
  string(REPLACE "/" "\\\\" shipped_bin_dir_windows "Z:${LAUNCHER_SHIPPED_BIN_DIR}")
  set(resource_test_builds "{\"${shipped_bin_dir_windows}\", \"x86\"}, {${resource_test_builds}}")
else()
  set(resource_test_builds "{${resource_test_builds}}")
endif()
add_executable(resource_tests tests/win32/resources_test.cpp)
target_compile_options(resource_tests PRIVATE ${LAUNCHERS_WARNINGS})
target_compile_definitions(resource_tests PRIVATE
  "LAUNCHER_BUILDS=${resource_test_builds}"
  "LAUNCHER_VERSION=\"${PROJECT_VERSION}\""
  LAUNCHER_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  LAUNCHER_VERSION_MINOR=${PROJECT_VERSION_MINOR})
target_include_directories(resource_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(resource_tests PRIVATE GTest::gtest_main version)
add_dependencies(resource_tests ${LAUNCHER_DELIVERABLES} GravaCaminho Mensagens VerificaCaminhos)
gtest_discover_tests(resource_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS resources ${wine_desktop_tests})

# Pictures of what the user sees, for the README (scripts/screenshots.sh).
add_executable(screenshots tests/e2e/screenshots.cpp)
target_compile_options(screenshots PRIVATE ${LAUNCHERS_WARNINGS})
target_link_libraries(screenshots PRIVATE e2e_harness launcher)
