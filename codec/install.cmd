@echo off
rem Registers the best-shot decoder with the Windows Imaging Component, so
rem that Explorer shows thumbnails of best shots and photo viewers open them.
rem
rem   install.cmd           for every user when run as administrator,
rem                         otherwise for the current user
rem   install.cmd user      for the current user only
rem   install.cmd machine   for every user (needs an administrator)
rem
rem The DLLs are registered where they are: keep this folder in place, and
rem run uninstall.cmd before moving or deleting it.
setlocal
set "here=%~dp0"
set "scope=/n /i:user"
set "who=the current user"
if /i "%~1"=="user" goto chosen
if /i "%~1"=="machine" goto machine
rem fltmc answers only an administrator.
fltmc >nul 2>&1
if errorlevel 1 goto chosen
:machine
set "scope="
set "who=every user of this computer"
:chosen

set "system64=%SystemRoot%\System32"
rem A 32-bit prompt on 64-bit Windows reaches the 64-bit folder by this name.
if defined PROCESSOR_ARCHITEW6432 set "system64=%SystemRoot%\Sysnative"
if not exist "%SystemRoot%\SysWOW64\regsvr32.exe" goto windows32
"%system64%\regsvr32.exe" /s %scope% "%here%ifquill-wic-x64.dll"
if errorlevel 1 goto failed
"%SystemRoot%\SysWOW64\regsvr32.exe" /s %scope% "%here%ifquill-wic-x86.dll"
if errorlevel 1 goto failed
goto registered
:windows32
"%SystemRoot%\System32\regsvr32.exe" /s %scope% "%here%ifquill-wic-x86.dll"
if errorlevel 1 goto failed

:registered
echo The best-shot decoder is registered for %who%.
echo Explorer shows the thumbnails of best shots once it is restarted.
pause
exit /b 0

:failed
echo The best-shot decoder could not be registered for %who%.
if "%scope%"=="" echo Run this script as administrator, or as "install.cmd user".
pause
exit /b 1
