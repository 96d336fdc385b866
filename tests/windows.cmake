# SPDX-License-Identifier: MIT
# The Windows build's tests run under Wine, each in a private network
# namespace with a wineserver of its own (support/wine-netns-run.sh). The
# echo responder there is the Linux program of a native build.
set(ZENTIRO_WINE_RUN ${CMAKE_CURRENT_SOURCE_DIR}/support/wine-netns-run.sh)
set(ZENTIRO_NATIVE_RESPONDER "" CACHE FILEPATH
    "zentiro_echoresponder of a native Linux build, for the prober tests under Wine")
# Qt's DLLs and the compiler's runtime DLLs, for Wine's search path.
get_filename_component(ZENTIRO_QT_BIN "${Qt5_DIR}/../../../bin" ABSOLUTE)

# zentiro_wine_test_command(variable target mode [behaviour...]): the command
# that runs target under Wine; mode datagram or refused takes CAP_NET_RAW
# away (see the script), empty runs it as root. With behaviours the native
# responder answers beside it. Wine hands no QT_* variable on, so a test with
# a QApplication gets its platform as an argument.
function(zentiro_wine_test_command variable target mode)
    if(NOT mode)
        set(mode root)
    endif()
    set(platform)
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
        if(source MATCHES "^tst_.*\\.cpp$")
            file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${source} text)
            if(text MATCHES "QTEST_MAIN\\(")
                set(platform -platform offscreen)
            endif()
        endif()
    endforeach()
    set(command ${CMAKE_COMMAND} -E env ZENTIRO_WINE_PATH=${ZENTIRO_QT_BIN}
        bash ${ZENTIRO_WINE_RUN} ${mode} $<TARGET_FILE:${target}> ${platform})
    if(ARGN)
        if(NOT EXISTS "${ZENTIRO_NATIVE_RESPONDER}")
            message(FATAL_ERROR "${target} needs -DZENTIRO_NATIVE_RESPONDER=<native build>/tests/zentiro_echoresponder")
        endif()
        list(APPEND command -- ${ZENTIRO_NATIVE_RESPONDER} ${ARGN})
    endif()
    set(${variable} ${command} PARENT_SCOPE)
endfunction()

# zentiro_add_wine_test(name target mode [TIMEOUT s] [RESPONDER behaviour...])
# runs an already built test program once more, e.g. in another mode.
function(zentiro_add_wine_test name target mode)
    cmake_parse_arguments(ARG "" "TIMEOUT" "RESPONDER" ${ARGN})
    zentiro_wine_test_command(command ${target} "${mode}" ${ARG_RESPONDER})
    add_test(NAME ${name} COMMAND ${command})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false"
        TIMEOUT ${ARG_TIMEOUT}
        RESOURCE_LOCK wineprefix)
endfunction()

function(zentiro_add_windows_tests)
    # The GUI entry's command line handling, and the entry itself in a
    # program that reports the arguments main() got.
    add_executable(zentiro_argsreport WIN32 support/argsreport_main.cpp ${PROJECT_SOURCE_DIR}/app/winmain_win.cpp)
    target_link_libraries(zentiro_argsreport PRIVATE zentiro_core)
    set_target_properties(zentiro_argsreport PROPERTIES QT5_NO_LINK_QTMAIN ON)
    zentiro_add_test(tst_commandline SOURCES tst_commandline_win.cpp)
    add_dependencies(tst_commandline zentiro_argsreport)
    target_compile_definitions(tst_commandline PRIVATE
        ZENTIRO_ARGSREPORT="$<TARGET_FILE_NAME:zentiro_argsreport>")

    set(targets ${ZENTIRO_PROBER_TARGETS}
        127.1.2.20:oversized=6,delay=40
        127.1.2.22:delay=200)
    # The prober as root (raw sockets and the helper), and without
    # CAP_NET_RAW where ping_group_range admits the test's group.
    zentiro_add_test(tst_pingworker_win SOURCES tst_pingworker_win.cpp RESPONDER ${targets})
    zentiro_add_wine_test(tst_pingworker_win_unprivileged tst_pingworker_win datagram RESPONDER ${targets})
    # IPv6 through the system's helper, where Wine has one.
    zentiro_add_test(tst_pingworker6_win SOURCES tst_pingworker6_win.cpp)
    # The route trace's requests through the helper with the TTL option.
    zentiro_add_test(tst_trace_win SOURCES tst_trace_win.cpp)
    # Neither way open: one hint per run.
    zentiro_add_test(tst_pingworker_win_refused SOURCES tst_pingworker_win_refused.cpp UNPRIVILEGED refused)

    # The tray icon on Wine's desktop, shown in Xvfb: the offscreen platform has no tray.
    add_executable(tst_trayicon tst_trayicon.cpp)
    target_link_libraries(tst_trayicon PRIVATE zentiro_testsupport)
    add_test(NAME tst_trayicon COMMAND xvfb-run -a -s "-screen 0 1280x1000x24"
        ${CMAKE_COMMAND} -E env ZENTIRO_WINE_PATH=${ZENTIRO_QT_BIN}
        bash ${ZENTIRO_WINE_RUN} root $<TARGET_FILE:tst_trayicon> -platform windows)
    set_tests_properties(tst_trayicon PROPERTIES TIMEOUT 300 RESOURCE_LOCK wineprefix)

    # The window probing a whole /24 of answering loopback targets.
    zentiro_add_test(tst_wholesubnet SOURCES tst_wholesubnet_win.cpp TIMEOUT 600
        RESPONDER default:delay=5 127.1.2.10:delay=20 127.1.2.11:delay=50)
endfunction()
