# One INTERFACE target that every target links: language standard, warnings, Qt defines,
# and the sanitizers of the build.
set(PARLANE_SANITIZE "" CACHE STRING "Sanitizers to build with: empty, address,undefined or thread")
option(PARLANE_WERROR "Treat warnings as errors" OFF)

add_library(parlane_common INTERFACE)
target_compile_features(parlane_common INTERFACE cxx_std_17)
target_compile_options(parlane_common INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(PARLANE_WERROR)
    target_compile_options(parlane_common INTERFACE -Werror)
endif()
target_compile_definitions(parlane_common INTERFACE
    QT_NO_KEYWORDS            # glib and avahi headers use `signals` as a name
    QT_NO_FOREACH
    QT_NO_CAST_TO_ASCII
    QT_STRICT_ITERATORS
    QT_DISABLE_DEPRECATED_BEFORE=0x060400)
if(PARLANE_SANITIZE)
    target_compile_options(parlane_common INTERFACE -fsanitize=${PARLANE_SANITIZE} -fno-omit-frame-pointer -g)
    target_link_options(parlane_common INTERFACE -fsanitize=${PARLANE_SANITIZE})
    if(PARLANE_SANITIZE MATCHES "undefined")
        target_compile_options(parlane_common INTERFACE -fno-sanitize-recover=undefined)
    endif()
endif()
