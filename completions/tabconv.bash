# SPDX-License-Identifier: MIT
# Bash completion for tabconv: its commands, their options, the values of
# the options that take a few, and file names everywhere else.
# Installed as bash-completion's completions/tabconv, which it loads the
# first time tabconv is completed.

_tabconv_options() {
    case $1 in
    expand) echo "-t --tabs= -i --initial --help --version" ;;
    unexpand) echo "-t --tabs= -a --all --first-only --help --version" ;;
    check) echo "--spaces --tabs -t --tab-width= --whole-line --format= --diff -v --verbose --help" ;;
    fix) echo "--spaces --tabs -t --tab-width= --whole-line -v --verbose --help" ;;
    editorconfig) echo "-f -b --help --version" ;;
    esac
}

# Completes the word cur, after prev, among the arguments of command.
_tabconv_command() {
    local command=$1 cur=$2 prev=$3
    case $command:$prev in
    check:--format | fix:--format)
        COMPREPLY=($(compgen -W "text github json" -- "$cur"))
        return
        ;;
    *:-t | *:--tab-width | *:--tabs | editorconfig:-b)
        COMPREPLY=()
        return
        ;;
    editorconfig:-f)
        COMPREPLY=($(compgen -W ".editorconfig" -- "$cur"))
        return
        ;;
    esac
    if [[ $cur == --format=* ]]; then
        COMPREPLY=($(compgen -P "--format=" -W "text github json" -- "${cur#--format=}"))
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_tabconv_options "$command")" -- "$cur"))
        [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace 2>/dev/null
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
    compopt -o filenames 2>/dev/null
}

_tabconv() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        if [[ $cur == /* && $cur != */*/* && ${#cur} -le 3 ]]; then
            COMPREPLY=($(compgen -W "/T /R /U /L /W /S: /?" -- "$cur"))
            [[ ${COMPREPLY[0]-} == /S: ]] && compopt -o nospace 2>/dev/null
            # A path that starts with / is a file name too.
            COMPREPLY+=($(compgen -f -- "$cur"))
            return
        fi
        COMPREPLY=($(compgen -W "expand unexpand check fix editorconfig --help --version" -- "$cur"))
        if [[ $cur != -* ]]; then
            COMPREPLY+=($(compgen -f -- "$cur"))
            compopt -o filenames 2>/dev/null
        fi
        return
    fi
    case ${COMP_WORDS[1]} in
    expand | unexpand | check | fix | editorconfig)
        _tabconv_command "${COMP_WORDS[1]}" "$cur" "$prev"
        ;;
    *)
        if [[ $cur == /* && ${#cur} -le 3 ]]; then
            COMPREPLY=($(compgen -W "/T /R /U /L /W /S:" -- "$cur"))
        fi
        COMPREPLY+=($(compgen -f -- "$cur"))
        compopt -o filenames 2>/dev/null
        ;;
    esac
}

complete -F _tabconv tabconv
