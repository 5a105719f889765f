# The Windows headers as the project's Windows sources use them: the wide
# (UTF-16) form of every call, no min/max macros, the lean set of headers, and
# the calls of Windows 10. Call varnel_win32_definitions(<target>).
function(varnel_win32_definitions target)
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
endfunction()
