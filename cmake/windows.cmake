# The Windows builds: the shell, the twelve programs, and the tests that run
# them under Wine.

include(cmake/shipped.cmake)
target_compile_options(base PRIVATE ${LAUNCHER_SHIPPED_FLAGS})
# What only GravaCaminho links of the layers below it (the code page's
# mapping, its files made in a folder, its printing, its privileges) is
# built as its own code is.
set_source_files_properties(base/code_page_1252.cpp shell/made_in_folder.cpp shell/say.cpp shell/privileges.cpp
  PROPERTIES COMPILE_OPTIONS "${INSTALLER_SIZE_FLAGS}")
target_compile_options(launcher PRIVATE ${LAUNCHER_SHIPPED_FLAGS})
target_compile_options(path_argument PRIVATE ${LAUNCHER_SHIPPED_FLAGS} ${INSTALLER_SIZE_FLAGS})

add_library(shell STATIC
  shell/ansi.cpp
  shell/application.cpp
  shell/boxes.cpp
  shell/clipboard.cpp
  shell/dll_search.cpp
  shell/drives.cpp
  shell/event_log.cpp
  shell/files.cpp
  shell/held_files.cpp
  shell/made_in_folder.cpp
  shell/privileges.cpp
  shell/process.cpp
  shell/say.cpp
  shell/server_wait.cpp
  shell/sign_of_life.cpp
  shell/start_up.cpp)
target_include_directories(shell PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(shell PRIVATE ${LAUNCHERS_WARNINGS} ${LAUNCHER_SHIPPED_FLAGS})
target_compile_definitions(shell PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX WINVER=0x0501 _WIN32_WINNT=0x0501)
# No comdlg32: the open-file dialog loads it when a first run needs it (a
# static call would load it at every start; bench/run.sh lists the imports).
target_link_libraries(shell PUBLIC base gdi32)
target_link_libraries(launcher PUBLIC shell)

# Each program's icon, drawn from its row of profiles.def by a script that
# gives the same bytes on every run.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(LAUNCHER_RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources)
set(launcher_icons "")
foreach(deliverable IN LISTS LAUNCHER_DELIVERABLES)
  list(APPEND launcher_icons ${LAUNCHER_RESOURCE_DIR}/${deliverable}.ico)
endforeach()
add_custom_command(
  OUTPUT ${launcher_icons}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/icons.py ico ${LAUNCHER_RESOURCE_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/icons.py ${CMAKE_SOURCE_DIR}/scripts/profiles.py
          ${CMAKE_SOURCE_DIR}/profiles/profiles.def
  COMMENT "Drawing the launcher icons"
  VERBATIM)
add_custom_target(launcher_icons DEPENDS ${launcher_icons})

enable_language(RC)
# windres reads the .rc's \ooo escapes as code page 1252.
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 1252")
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(LAUNCHER_MANIFEST_ARCHITECTURE amd64)
else()
  set(LAUNCHER_MANIFEST_ARCHITECTURE x86)
endif()

# Resources of the same bytes (a table under several languages) stored once:
# `rc`, compiled by windres as it is, into the object `out`
# (scripts/share_resources.py); `ARGN`: what the .rc reads besides itself.
function(one_copy_of_each_resource rc out)
  set(windres_object ${out}.windres.o)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_RC_COMPILER} -O coff -c 1252 -I ${CMAKE_SOURCE_DIR} -I ${LAUNCHER_MESSAGES_DIR} ${rc}
            ${windres_object}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/share_resources.py ${windres_object} ${out}
    DEPENDS ${rc} ${ARGN} ${CMAKE_SOURCE_DIR}/scripts/share_resources.py
    COMMENT "Resources of ${out}, each stored once"
    VERBATIM)
endfunction()

# A shipped program, the twelve and GravaCaminho alike: `target` made of the
# sources that follow, compiled small, linked to start at `entry` with the
# Windows version pin (cmake/shipped.cmake), and carrying the one manifest
# (program/launcher.manifest.in: asInvoker, the Windows versions it supports,
# dpi-aware), which its resources, `rc_in` made with this scope's values,
# name as LAUNCHER_MANIFEST.
function(add_shipped_program target entry rc_in)
  set(LAUNCHER_DELIVERABLE ${target})
  set(LAUNCHER_MANIFEST ${LAUNCHER_RESOURCE_DIR}/${target}.manifest)
  # Stored without its comments and indentation: Windows reads the XML, not
  # its layout (0.3 KB, and GravaCaminho is near its 48 KB).
  set(manifest_in ${CMAKE_SOURCE_DIR}/program/launcher.manifest.in)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest_in})
  file(READ ${manifest_in} manifest)
  string(REGEX REPLACE "<!--[^>]*-->" "" manifest "${manifest}")
  string(REGEX REPLACE ">[ \n]+<" "><" manifest "${manifest}")
  file(CONFIGURE OUTPUT ${LAUNCHER_MANIFEST} CONTENT "${manifest}" @ONLY)
  set(rc ${LAUNCHER_RESOURCE_DIR}/${target}.rc)
  configure_file(${rc_in} ${rc} @ONLY)
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${LAUNCHER_MANIFEST})
  add_executable(${target} ${ARGN} ${rc})
  # C++ flags only: windres gets the .rc.
  target_compile_options(${target} PRIVATE
    "$<$<COMPILE_LANGUAGE:CXX>:${LAUNCHERS_WARNINGS};${LAUNCHER_SHIPPED_FLAGS}>")
  shipped_link_options(link_options ${entry})
  target_link_options(${target} PRIVATE ${link_options})
endfunction()

foreach(deliverable IN LISTS LAUNCHER_DELIVERABLES)
  string(REGEX REPLACE "^Launch" "" LAUNCHER_MODULE ${deliverable})
  set(LAUNCHER_ICON ${LAUNCHER_RESOURCE_DIR}/${deliverable}.ico)
  set_property(SOURCE ${LAUNCHER_RESOURCE_DIR}/${deliverable}.rc APPEND PROPERTY OBJECT_DEPENDS ${LAUNCHER_ICON})
  add_shipped_program(${deliverable} LauncherEntry program/launcher.rc.in WIN32 program/entry.cpp)
  add_dependencies(${deliverable} launcher_icons)
  target_compile_definitions(${deliverable} PRIVATE LAUNCHER_PROFILE=${deliverable})
  target_link_libraries(${deliverable} PRIVATE launcher shell)
endforeach()

include(cmake/wine-tests.cmake)

# The lock of the folder of the path files and the look at its entries, linked
# by GravaCaminho and by the test that records what they ask of the system.
add_library(installer_lock STATIC installer/lock.cpp installer/lock_record.cpp installer/lock_undo.cpp
  installer/lock_security.cpp installer/folder_moves.cpp
  installer/kept_copies.cpp installer/kept_keys.cpp)
target_compile_options(installer_lock PRIVATE ${LAUNCHERS_WARNINGS} ${LAUNCHER_SHIPPED_FLAGS} ${INSTALLER_SIZE_FLAGS})
target_link_libraries(installer_lock PUBLIC shell path_argument advapi32)

# The path-file writer that the MSI runs and administrators may run too: a
# shipped program, built by the launchers' rule, with an entry of its own. The
# MSI holds the 32-bit one; the x86_64 one lets the install test run where
# Wine runs no 32-bit code.
add_shipped_program(GravaCaminho GravaCaminhoEntry installer/grava_caminho.rc.in installer/grava_caminho.cpp)
target_compile_options(GravaCaminho PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${INSTALLER_SIZE_FLAGS}>")
# Its /verificar report's looks at the files and the lock, and its acts,
# which its tests link too.
add_library(report_act STATIC installer/report_act.cpp)
target_compile_options(report_act PRIVATE ${LAUNCHERS_WARNINGS} ${LAUNCHER_SHIPPED_FLAGS} ${INSTALLER_SIZE_FLAGS})
target_link_libraries(report_act PUBLIC installer_lock path_argument launcher shell advapi32)
add_library(installer_acts STATIC installer/acts.cpp installer/ended.cpp installer/path_file_acts.cpp
  installer/lock_acts.cpp)
target_compile_options(installer_acts PRIVATE ${LAUNCHERS_WARNINGS} ${LAUNCHER_SHIPPED_FLAGS} ${INSTALLER_SIZE_FLAGS})
target_link_libraries(installer_acts PUBLIC report_act installer_lock path_argument launcher shell)
target_link_libraries(GravaCaminho PRIVATE installer_acts)

# The events' message table (launcher/mensagens.mc), for the log's readers:
# Mensagens.dll, the event source's EventMessageFile, installed with every
# feature. Resources only (the table, one copy under the languages that
# launcher/mensagens.rc names, and a version for the MSI's upgrades): no
# code, no imports, no entry. The log's readers load it as data; the programs
# never load it, and keep their room for their own code.
set(mensagens_rc ${LAUNCHER_RESOURCE_DIR}/Mensagens.rc)
configure_file(installer/mensagens.rc.in ${mensagens_rc} @ONLY)
one_copy_of_each_resource(${mensagens_rc} ${LAUNCHER_RESOURCE_DIR}/Mensagens.resources.obj
  ${CMAKE_SOURCE_DIR}/launcher/mensagens.rc ${LAUNCHER_MESSAGES_DIR}/MSG00416.bin)
add_library(Mensagens MODULE ${LAUNCHER_RESOURCE_DIR}/Mensagens.resources.obj)
set_target_properties(Mensagens PROPERTIES PREFIX "" LINKER_LANGUAGE C LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_link_options(Mensagens PRIVATE -nostdlib -Wl,-e,0,--subsystem,windows -s -Wl,--no-insert-timestamp
  ${LAUNCHER_SHIPPED_HARDENING})
add_dependencies(Mensagens mensagens)

# The MSI's check of its properties before it changes anything: a custom
# action DLL that the package carries but does not install. Its entry keeps
# its plain name (no stdcall decoration), as the package names it.
add_library(VerificaCaminhos SHARED installer/property_check/verifica_caminhos.cpp)
set_target_properties(VerificaCaminhos PROPERTIES PREFIX "")
target_compile_options(VerificaCaminhos PRIVATE ${LAUNCHERS_WARNINGS} ${LAUNCHER_SHIPPED_FLAGS})
target_link_libraries(VerificaCaminhos PRIVATE path_argument shell msi advapi32)
target_include_directories(VerificaCaminhos PRIVATE ${LAUNCHER_MESSAGES_DIR})
add_dependencies(VerificaCaminhos mensagens)
target_link_options(VerificaCaminhos PRIVATE -static -static-libgcc -s -Wl,--gc-sections -Wl,--no-insert-timestamp
  -Wl,--kill-at ${LAUNCHER_SHIPPED_HARDENING})

# The Windows side of the MSI's install test (tests/msi/install_test.sh).
add_executable(msi_check tests/msi/msi_check.cpp)
target_compile_options(msi_check PRIVATE ${LAUNCHERS_WARNINGS})
target_include_directories(msi_check PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(msi_check PRIVATE advapi32)
