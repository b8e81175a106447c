# Warnings apply to the project's own sources only: the toolkit's module sources compile inside
# the same targets, and their warnings are not ours to fix. Sanitizer builds make GCC report
# false "maybe uninitialized" warnings inside the standard library, so there warnings stay
# warnings; the plain build is the one held to zero.
function(quorblix_own_warnings)
    set(flags -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
    if(QUORBLIX_SANITIZE)
        list(APPEND flags -Wno-maybe-uninitialized)
    elseif(QUORBLIX_WERROR)
        list(APPEND flags -Werror)
    endif()
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${flags}")
endfunction()
