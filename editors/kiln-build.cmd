@echo off
rem kiln-build.cmd "<full path of the .asm source>"
rem
rem Runs Kiln on the source and prints the build's output here once the build
rem has ended, for an editor that shows a command's output and finds the error
rem lines in it (VS Code's task, Notepad++'s NppExec). The exit code is 0 for a
rem good build, 1 for a failed one, 3 when Kiln started no build (it said why in
rem its message) and 4 when Kiln itself failed. This file lies in the editors
rem folder of the release, one level below Kiln.exe; the template (Kiln.txt)
rem sends the build's output to Kiln_build.log in the source's folder when it
rem sees KILN_BUILD_LOG set.
setlocal
if "%~1"=="" goto usage
set "KILN_BUILD_LOG=%~dp1Kiln_build.log"
if exist "%KILN_BUILD_LOG%" del "%KILN_BUILD_LOG%"
rem Kiln asks its questions, if any, in message boxes, starts the build and ends:
rem with exit code 0 when it started the build, 3 when it ended before starting
rem one, and any other code after its failure report.
start "" /wait "%~dp0..\Kiln.exe" "%~f1"
if errorlevel 1 goto kilnEnded

rem The build writes its log from its first line on: wait at most 30 seconds
rem for it to begin, and at most 10 minutes for it to end.
set waited=0
:waitForStart
if exist "%KILN_BUILD_LOG%" goto waitForEnd
set /a waited+=1
if %waited% geq 30 goto noBuild
ping -n 2 127.0.0.1 > nul
goto waitForStart
:waitForEnd
find "Kiln: the build has ended" "%KILN_BUILD_LOG%" > nul
if not errorlevel 1 goto ended
set /a waited+=1
if %waited% geq 600 goto tooLong
ping -n 2 127.0.0.1 > nul
goto waitForEnd

:ended
type "%KILN_BUILD_LOG%"
find "The build of " "%KILN_BUILD_LOG%" > nul
if not errorlevel 1 exit /b 1
exit /b 0

:kilnEnded
if not errorlevel 3 goto kilnFailed
if errorlevel 4 goto kilnFailed
echo Kiln started no build of %~nx1 (see its message).
exit /b 3
:kilnFailed
echo Kiln stopped with a failure report and started no build of %~nx1.
exit /b 4
:noBuild
echo The build of %~nx1 did not begin within 30 seconds (check Kiln.txt beside Kiln.exe).
exit /b 1
:tooLong
echo The build of %~nx1 did not end within 10 minutes; its output so far:
type "%KILN_BUILD_LOG%"
exit /b 1
:usage
echo usage: kiln-build.cmd "full path of the .asm source"
exit /b 2
