@echo off
rem Removes what install.cmd registered: the current user's registration,
rem and, when run as administrator, the one for every user as well.
rem
rem   uninstall.cmd           as said above
rem   uninstall.cmd user      the current user's registration only
rem   uninstall.cmd machine   both (needs an administrator)
rem
rem Afterwards the folder with the DLLs can be deleted.
setlocal
set "here=%~dp0"
set "machine=no"
if /i "%~1"=="user" goto chosen
if /i "%~1"=="machine" goto machine
rem fltmc answers only an administrator.
fltmc >nul 2>&1
if errorlevel 1 goto chosen
:machine
set "machine=yes"
:chosen

set "system64=%SystemRoot%\System32"
rem A 32-bit prompt on 64-bit Windows reaches the 64-bit folder by this name.
if defined PROCESSOR_ARCHITEW6432 set "system64=%SystemRoot%\Sysnative"
set "failed=no"
call :unregister "/n /i:user"
if "%machine%"=="yes" call :unregister ""
if "%failed%"=="yes" goto failed
echo The best-shot decoder is no longer registered.
pause
exit /b 0

:failed
echo The best-shot decoder could not be unregistered everywhere.
if "%machine%"=="yes" echo Run this script as administrator.
pause
exit /b 1

rem Unregisters both DLLs with the regsvr32 of their width; %~1 is the scope.
:unregister
if not exist "%SystemRoot%\SysWOW64\regsvr32.exe" goto unregister32
"%system64%\regsvr32.exe" /s /u %~1 "%here%ifquill-wic-x64.dll"
if errorlevel 1 set "failed=yes"
"%SystemRoot%\SysWOW64\regsvr32.exe" /s /u %~1 "%here%ifquill-wic-x86.dll"
if errorlevel 1 set "failed=yes"
exit /b 0
:unregister32
"%SystemRoot%\System32\regsvr32.exe" /s /u %~1 "%here%ifquill-wic-x86.dll"
if errorlevel 1 set "failed=yes"
exit /b 0
