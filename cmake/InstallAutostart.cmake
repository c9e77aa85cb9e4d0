# Run by `cmake --install`: writes quorvex-keys' autostart entry, whose Exec is the launcher
# under the prefix of this install, into the folder that prefix calls for (see the install
# rules beside the quorvex-keys target). Set by the caller: qv_autostart_folder (empty:
# from the prefix), qv_bindir, qv_sysconfdir, qv_autostart_template and qv_autostart_stage
# (a folder of the build).
string(REGEX REPLACE "/+$" "" qv_prefix "${CMAKE_INSTALL_PREFIX}")
if(qv_prefix STREQUAL "")
  set(qv_prefix "/")
endif()

# Whether the prefix is $HOME or lies inside it, compared as text (no pattern).
set(qv_in_home FALSE)
set(qv_home "$ENV{HOME}")
string(REGEX REPLACE "/+$" "" qv_home "${qv_home}")
if(IS_ABSOLUTE "${qv_home}" AND NOT qv_home STREQUAL "")
  string(LENGTH "${qv_home}/" qv_length)
  string(SUBSTRING "${qv_prefix}/" 0 ${qv_length} qv_head)
  if(qv_head STREQUAL "${qv_home}/")
    set(qv_in_home TRUE)
  endif()
endif()

if(NOT qv_autostart_folder STREQUAL "")
  set(qv_folder "${qv_autostart_folder}")
elseif(qv_prefix STREQUAL "/usr" OR qv_prefix STREQUAL "/usr/local")
  # Desktops read /etc/xdg/autostart, not /usr/local/etc/xdg/autostart.
  set(qv_folder /etc/xdg/autostart)
elseif(qv_in_home)
  # A per-user install starts with that user's session.
  if(IS_ABSOLUTE "$ENV{XDG_CONFIG_HOME}")
    set(qv_folder "$ENV{XDG_CONFIG_HOME}/autostart")
  else()
    set(qv_folder "${qv_home}/.config/autostart")
  endif()
else()
  set(qv_folder "${qv_prefix}/${qv_sysconfdir}/xdg/autostart")
endif()

string(REGEX REPLACE "^//" "/" QV_KEYS_PROGRAM "${qv_prefix}/${qv_bindir}/quorvex-keys")
# Staged in a folder of this prefix and DESTDIR, so that installs running at once (the tests
# run several) never copy each other's entry.
string(MD5 qv_install_id "${qv_prefix}|$ENV{DESTDIR}|${qv_folder}")
set(qv_staged "${qv_autostart_stage}/${qv_install_id}/quorvex-keys.desktop")
configure_file("${qv_autostart_template}" "${qv_staged}" @ONLY)
file(INSTALL DESTINATION "${qv_folder}" TYPE FILE FILES "${qv_staged}")
