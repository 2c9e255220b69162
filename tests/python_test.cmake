# The Python tests that start a desktop, camera or portal of their own and drive the built
# programs through it. Each finds a program or library it runs through one variable.
set(TAVELIN_TEST_TOOLS
    tavelin-e2e-probe TAVELIN_E2E_PROBE
    tavelin-e2e-x11 TAVELIN_E2E_X11
    tavelin-e2e-grabs TAVELIN_E2E_GRABS
    tavelin-e2e-sni-host TAVELIN_E2E_SNI_HOST
    tavelin-e2e-dbus-flood TAVELIN_E2E_DBUS_FLOOD
    tavelin-e2e-signal-at-load TAVELIN_E2E_SIGNAL_AT_LOAD_LIB
    tavelin-test-camera-viewer TAVELIN_E2E_CAMERA_VIEWER
    tavelin-test-camera-source TAVELIN_E2E_CAMERA_SOURCE
    tavelin-portal-probe TAVELIN_PORTAL_PROBE
    tavelin-wl-bare TAVELIN_WL_BARE
    tavelin-wl-window TAVELIN_WL_WINDOW
    tavelin-wl-input TAVELIN_WL_INPUT)

# Debian's GObject bindings (python3-gi) belong to the distribution's own interpreter, which
# need not be the first python3 in the search path.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(TAVELIN_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

# tavelin_add_python_test(<name> MODULE <unittest module in this folder>
#     [PROGRAM <the program under test>] [TOOLS <targets of TAVELIN_TEST_TOOLS>...]
#     [VIRTUAL_CAMERA] [RIGS <folders of tests/ whose helpers the test imports>...]
#     [SYSTEM_PYTHON] [TIMEOUT <seconds, 300 unless given>])
#
# The tests' own session (tests/session) is always importable. VIRTUAL_CAMERA hands the test
# the virtual camera's plugin and a GStreamer registry of its own, so that tests running side by
# side do not rewrite one another's. Byte code stays out of the source tree.
function(tavelin_add_python_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "VIRTUAL_CAMERA;SYSTEM_PYTHON" "MODULE;PROGRAM;TIMEOUT"
        "TOOLS;RIGS")
    if(NOT arg_MODULE)
        message(FATAL_ERROR "tavelin_add_python_test(${name}) needs the MODULE to run")
    endif()

    set(environment)
    if(arg_PROGRAM)
        list(APPEND environment "TAVELIN_E2E_PROGRAM=$<TARGET_FILE:${arg_PROGRAM}>")
    endif()
    foreach(tool IN LISTS arg_TOOLS)
        list(FIND TAVELIN_TEST_TOOLS ${tool} index)
        if(index EQUAL -1)
            message(FATAL_ERROR "tavelin_add_python_test(${name}): ${tool} is no test tool")
        endif()
        math(EXPR index "${index} + 1")
        list(GET TAVELIN_TEST_TOOLS ${index} variable)
        list(APPEND environment "${variable}=$<TARGET_FILE:${tool}>")
    endforeach()
    if(arg_VIRTUAL_CAMERA)
        list(APPEND environment "TAVELIN_VCAM_PLUGIN_DIR=$<TARGET_FILE_DIR:gsttavelinvcam>"
            "TAVELIN_E2E_GST_REGISTRY=${CMAKE_CURRENT_BINARY_DIR}/gst-registry-${name}.bin")
    endif()

    set(python_path)
    if(NOT CMAKE_CURRENT_SOURCE_DIR STREQUAL TAVELIN_TEST_SESSION_DIR)
        list(APPEND python_path ${TAVELIN_TEST_SESSION_DIR})
    endif()
    foreach(rig IN LISTS arg_RIGS)
        list(APPEND python_path ${PROJECT_SOURCE_DIR}/tests/${rig})
    endforeach()
    if(python_path)
        list(JOIN python_path ":" python_path)
        list(APPEND environment "PYTHONPATH=${python_path}")
    endif()
    list(APPEND environment "PYTHONDONTWRITEBYTECODE=1")

    if(arg_SYSTEM_PYTHON)
        set(python ${TAVELIN_SYSTEM_PYTHON})
    else()
        set(python Python3::Interpreter)
    endif()
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 300)
    endif()
    add_test(NAME ${name}
        COMMAND ${python} -m unittest -v ${arg_MODULE}
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT} ENVIRONMENT "${environment}")
endfunction()
