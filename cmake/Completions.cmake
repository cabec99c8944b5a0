# SPDX-License-Identifier: MIT
# Installs the shell completions where each shell looks for a package's own:
# bash-completion's completions folder (loaded on the first Tab after
# tabconv), zsh's vendor-completions and fish's vendor_completions.d.
install(FILES "${PROJECT_SOURCE_DIR}/completions/tabconv.bash"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tabconv)
install(FILES "${PROJECT_SOURCE_DIR}/completions/_tabconv"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES "${PROJECT_SOURCE_DIR}/completions/tabconv.fish"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
# The install check (tests/install/InstallCheck.cmake) expects these too.
list(APPEND TabconvOtherInstalled
  ${CMAKE_INSTALL_DATADIR}/bash-completion/completions/tabconv
  ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions/_tabconv
  ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d/tabconv.fish)
