  DeleteRegKey SHCTX "Software\Classes\Applications\KravixTool.exe"
  DeleteRegKey SHCTX "Software\Classes\.xml\OpenWithList\KravixTool.exe"
