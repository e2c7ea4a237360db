; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer, built by scripts/package.sh windows with makensis:
;   makensis -DVERSION=1.0.0 -DSTAGE=DIR -DOUTFILE=FILE dist/windows/vorlane.nsi
; STAGE is the folder the zip is made of; beside it the script puts the icon (vorlane.ico) and writes
; files.nsh and unfiles.nsh, which install and remove each of its files by name, so the uninstaller removes
; only what was installed.
; An administrator installs for every user, into Program Files with the Start-menu entry of all users and the
; uninstaller registered under HKLM; anyone else installs for themself, into %LOCALAPPDATA%\Programs\Vorlane,
; registered under HKCU. /S installs silently, /D=DIR (last on the command line) chooses the folder.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel highest
ManifestDPIAware true

!include LogicLib.nsh

!define APP_ID "org.vorlane.Vorlane"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"

Name "Vorlane"
Caption "Vorlane ${VERSION} Setup"
OutFile "${OUTFILE}"
Icon "${STAGE}/../vorlane.ico"
UninstallIcon "${STAGE}/../vorlane.ico"
BrandingText "vorlane ${VERSION}"
LicenseData "${STAGE}/COPYING.txt"
LicenseText "Vorlane is free software under the GNU General Public License, version 3 or later." "Next >"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Vorlane"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Vorlane ${VERSION} Setup"
VIAddVersionKey "CompanyName" "vorlane developers"
VIAddVersionKey "LegalCopyright" "Copyright 2026 the vorlane developers; GPL-3.0-or-later"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The folder, unless /D= named one, and whose Start menu and registry the installation goes to.
Function .onInit
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    SetShellVarContext all
    ${If} $INSTDIR == ""
      StrCpy $INSTDIR "$PROGRAMFILES64\Vorlane"
    ${EndIf}
  ${Else}
    SetShellVarContext current
    ${If} $INSTDIR == ""
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\Vorlane"
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Vorlane"
  SetOutPath "$INSTDIR"
  !include "${STAGE}/../files.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Vorlane.lnk" "$INSTDIR\vorlane.exe" "" "$INSTDIR\vorlane.exe" 0
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayName" "Vorlane"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINST_KEY}" "Publisher" "vorlane developers"
  WriteRegStr SHCTX "${UNINST_KEY}" "URLInfoAbout" "https://vorlane.org/"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\vorlane.exe"
  WriteRegStr SHCTX "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoRepair" 1
SectionEnd

; An installation for every user registered its folder under HKLM; any other was the user's own.
Function un.onInit
  ReadRegStr $0 HKLM "${UNINST_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd

; Only what the installer put there goes; the player's own files (high scores, settings, recordings) are in
; %APPDATA%\vorlane, or in the folder itself when made portable, and stay.
Section "Uninstall"
  !include "${STAGE}/../unfiles.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Vorlane.lnk"
  DeleteRegKey SHCTX "${UNINST_KEY}"
  ; The uninstaller runs as a copy of itself in a folder of %TEMP%, which Windows removes at the next start;
  ; the folder goes then too, after the copy (when run in place, $EXEDIR is the emptied folder itself).
  RMDir /REBOOTOK "$EXEDIR"
SectionEnd
