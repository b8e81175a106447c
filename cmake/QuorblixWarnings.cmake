# Warnings apply to the project's own sources only: the toolkit's module sources compile inside
# the same targets, and their warnings are not ours to fix.
function(quorblix_own_warnings)
    set(flags -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
    if(QUORBLIX_WERROR)
        list(APPEND flags -Werror)
    endif()
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${flags}")
endfunction()
