# SPDX-License-Identifier: MIT
# Fish completion for tabconv: its commands, their options and values, and
# file names. Installed in fish's vendor_completions.d folder.

set -l commands expand unexpand check fix editorconfig

complete -c tabconv -n "not __fish_seen_subcommand_from $commands" -a expand -d 'Convert tabs to spaces, as GNU expand'
complete -c tabconv -n "not __fish_seen_subcommand_from $commands" -a unexpand -d 'Convert blanks to tabs, as GNU unexpand'
complete -c tabconv -n "not __fish_seen_subcommand_from $commands" -a check -d 'Report lines whose indentation would change'
complete -c tabconv -n "not __fish_seen_subcommand_from $commands" -a fix -d 'Convert the indentation of a tree in place'
complete -c tabconv -n "not __fish_seen_subcommand_from $commands" -a editorconfig -d 'Print the .editorconfig properties of files'
complete -c tabconv -n "not __fish_seen_subcommand_from $commands" -l help -d 'Show the usage'
complete -c tabconv -n "not __fish_seen_subcommand_from $commands" -l version -d 'Show the version'

complete -c tabconv -n '__fish_seen_subcommand_from expand unexpand' -s t -l tabs -x -d 'Tab stops'
complete -c tabconv -n '__fish_seen_subcommand_from expand' -s i -l initial -d 'Only the tabs before the first other character'
complete -c tabconv -n '__fish_seen_subcommand_from unexpand' -s a -l all -d 'Convert every run of blanks'
complete -c tabconv -n '__fish_seen_subcommand_from unexpand' -l first-only -d 'Only the blanks before the first other character'

complete -c tabconv -n '__fish_seen_subcommand_from check fix' -l spaces -d 'Indent by spaces: expand tabs'
complete -c tabconv -n '__fish_seen_subcommand_from check fix' -l tabs -d 'Indent by tabs: contract spaces'
complete -c tabconv -n '__fish_seen_subcommand_from check fix' -s t -l tab-width -x -d 'Distance between tab stops'
complete -c tabconv -n '__fish_seen_subcommand_from check fix' -l whole-line -d 'Convert blanks anywhere in the line'
complete -c tabconv -n '__fish_seen_subcommand_from check fix' -s v -l verbose -d 'Say why each file was skipped'
complete -c tabconv -n '__fish_seen_subcommand_from check' -l format -x -a 'text github json' -d 'Form of the findings'
complete -c tabconv -n '__fish_seen_subcommand_from check' -l diff -d 'Print a unified diff of what fix would do'

complete -c tabconv -n '__fish_seen_subcommand_from editorconfig' -s f -x -d 'Name of the configuration files'
complete -c tabconv -n '__fish_seen_subcommand_from editorconfig' -s b -x -d 'Version of the rules to follow'
complete -c tabconv -n '__fish_seen_subcommand_from expand unexpand editorconfig check fix' -l help -d 'Show the usage'
