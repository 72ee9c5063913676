# Sourced by the scripts that run the Windows program under wine: `make_wine_prefix WINE` makes the
# prefix $WINEPREFIX (WINEARCH as exported) as the Windows the tests and pictures expect, with the
# window's fonts.
make_wine_prefix() {
  local wine=$1 face link
  "$wine" wineboot --init
  # The window's Tahoma: fonts-wine's, with Tahoma's metrics, in the prefix's Fonts folder.
  for face in 'Tahoma:tahoma.ttf' 'Tahoma Bold:tahomabd.ttf'; do
    cp "/usr/share/wine/fonts/${face#*:}" "$WINEPREFIX/drive_c/windows/Fonts/"
    "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v "${face%%:*} (TrueType)" \
      /t REG_SZ /d "${face#*:}" /f
  done
  # Tahoma has no Chinese glyphs: link it to an installed CJK font, as a Chinese Windows does (wine
  # looks the bold face up by its own name).
  for link in 'Tahoma:NotoSansCJK-Regular.ttc' 'Tahoma Bold:NotoSansCJK-Bold.ttc'; do
    "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "${link%%:*}" \
      /t REG_MULTI_SZ /d "${link#*:},Noto Sans CJK SC" /f
  done
  wineserver -w
}
