#!/usr/bin/env bash
# Wine names a file whose name is not ASCII only under a UTF-8 locale; without one (an
# environment with no locale variables) it runs in C, so it is given C.UTF-8. A UTF-8
# locale already set (a Japanese one, say) is kept. Sourced, not run.
use_utf8_locale() {
    case "$(locale charmap 2>/dev/null)" in
    UTF-8) ;;
    *) export LC_ALL=C.UTF-8 ;;
    esac
}
