  ; "Open with" offers Kravix Tool for profile files (.xml); a double-click opens one in it.
  WriteRegStr SHCTX "Software\Classes\Applications\KravixTool.exe" "FriendlyAppName" "Kravix Tool"
  WriteRegStr SHCTX "Software\Classes\Applications\KravixTool.exe\shell\open\command" "" '"$INSTDIR\KravixTool.exe" "%1"'
  WriteRegStr SHCTX "Software\Classes\Applications\KravixTool.exe\SupportedTypes" ".xml" ""
  WriteRegStr SHCTX "Software\Classes\.xml\OpenWithList\KravixTool.exe" "" ""
