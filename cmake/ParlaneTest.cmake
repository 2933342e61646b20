# parlane_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
#
# One QtTest executable per unit. Labels pick how the test runner runs it:
#   unit   (the default) runs inside `unshare -n` with loopback up, so port 8888 is free;
#   netns  builds network namespaces of its own and runs as root outside that;
#   thread is also built and run under ThreadSanitizer;
#   e2e    end-to-end runs of the real program.
# Every test gets the offscreen platform, so GUI tests need no display.
function(parlane_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE parlane_common Qt6::Test ${T_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        LABELS "${T_LABELS}"
        TIMEOUT 600
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_DISABLE_STACK_DUMP=1;PARLANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
