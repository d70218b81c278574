#!/usr/bin/env bash
# Starts the simulated peers of the demo and writes the demo graph, which holds every step type;
# needs a build (scripts/run.sh makes one) and root (it links COM names in /dev).
#
#   bash scripts/demo.sh [command [args...]]
#
# With a command it runs the command once the peers are up and stops them when it ends;
# without one it waits until it is stopped (SIGTERM or SIGINT). BUILD_DIR (default build) is
# the build folder, DEMO_DIR (default <build>/demo) the folder of the graph and its reports.
# The simulated reader listens on 127.0.0.1 and serves a pseudo-terminal linked as a COM port
# (/dev/COM<n>); the simulated analyzer, a reader end for Clear EEPROM and the simulated board
# that bossac flashes get COM links of their own; the program stand-in plays SAM-BA and the
# configuration program. $DEMO_DIR/peers lists them as NAME=value lines for scripts and tests.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
if [ "$(id -u)" != 0 ]; then
  echo "scripts/demo.sh needs root: it links the peers' ports as /dev/COMn; run it as root." >&2
  exit 1
fi
build=${BUILD_DIR:-build}
case $build in /*) ;; *) build="$root/$build" ;; esac
bin="$build/tools"

demo=${DEMO_DIR:-$build/demo}
mkdir -p "$demo/reports"

pids=()
links=() # the COM links of this demo, as "path inode" (the console's without an inode)
cleanup() {
  # A loop is held while its children are collected, or it would start another socat that
  # outlives it.
  for pid in "${pids[@]}"; do
    kill -STOP "$pid" 2>/dev/null || true
    kill "$pid" $(pgrep -P "$pid") 2>/dev/null || true
    kill -CONT "$pid" 2>/dev/null || true
  done
  # A socat whose loop was stopped by a signal of its own is found by its link.
  [ -z "${eeprom_com:-}" ] || pkill -f "PTY,link=/dev/$eeprom_com," 2>/dev/null || true
  # A link that went early (the reader's, when it vanished) may be another demo's by now.
  local link inode
  for entry in "${links[@]}"; do
    link=${entry% *} inode=${entry##* }
    [ -L "$link" ] || continue
    [ "$inode" = - ] || [ "$(stat -c %i "$link")" = "$inode" ] && rm -f "$link"
  done
  return 0
}
trap cleanup EXIT
trap "exit 143" TERM
trap "exit 130" INT

# The first count free COM names ("COMn" opens /dev/COMn), one a line.
free_coms() { # count
  local n found=0
  for n in $(seq 40 99); do
    if [ ! -e "/dev/COM$n" ] && [ ! -L "/dev/COM$n" ]; then
      echo "COM$n"
      found=$((found + 1))
      [ "$found" = "$1" ] && return 0
    fi
  done
  echo "No free /dev/COMn name." >&2
  return 1
}
free_com() { free_coms 1; }
# A COM link of this demo, once it stands: known by its inode.
own_link() { # path
  links+=("$1 $(stat -c %i "$1")")
}
# Limits are generous: the peers may start slowly on a loaded machine or under the sanitizers.
# A peer that ends before its file appears is not waited for.
wait_for() { # file pid
  for _ in $(seq 600); do
    [ -e "$1" ] && return 0
    kill -0 "$2" 2>/dev/null || break
    sleep 0.1
  done
  echo "$1 did not appear." >&2
  return 1
}

# A firmware image for the update step; the simulated boot loader takes it.
"$bin/pvngen" "$demo/firmware.pvn" 4096 >/dev/null
# A boot loader image for the flashing steps: 8 KB, 32 pages of the board's flash (the stand-in
# only reads its name).
head -c 8192 /dev/zero >"$demo/bootloader.bin"

# Who holds a lock file's flock, where it can be told: the process that took it, or, once that
# one is gone, those that still have the file open (a user that is not root sees only its own).
# Call it without the descriptor of one's own.
lock_holders() { # file
  local id pid pids text=""
  id=$(stat -c '%Hd %Ld %i' "$1" | { read -r major minor inode
    printf '%02x:%02x:%s' "$major" "$minor" "$inode"; })
  pids=$(awk -v id="$id" '$2 == "FLOCK" && $6 == id { print $5 }' /proc/locks 2>/dev/null) || true
  for pid in $pids; do
    [ -e "/proc/$pid" ] || pids=""
  done
  [ -n "$pids" ] || pids=$(find /proc/[0-9]*/fd -maxdepth 1 -lname "$1" 2>/dev/null \
    | cut -d/ -f3 | sort -un) || true
  for pid in $pids; do
    [ "$pid" != $$ ] && [ -r "/proc/$pid/cmdline" ] || continue
    text+="${text:+; }pid $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" | sed 's/ $//')"
  done
  [ -z "$text" ] || echo " ($text)"
}

# Two demos at once (two test suites) would pick the same free names: the names are chosen
# and their links made under one lock, released once the last link stands. While another
# holds it, the wait is said once, with the holder where it can be told: the names are chosen
# only once it is free. The peers never get the lock's descriptor, and they end with this
# script however it ends: a killed demo leaves nothing behind that holds the lock.
com_lock=/tmp/sorvane-com.lock
exec 8>"$com_lock"
if ! flock -n 8; then
  holders=$(lock_holders "$com_lock" 8>&-)
  echo "waiting for $com_lock: another demo or a test run holds it$holders"
  flock 8
fi
# A peer, started in the background (peer COMMAND... &): it keeps the pid, gets no descriptor
# of the lock, and is sent SIGTERM when this script ends.
peer() {
  exec setpriv --pdeathsig TERM "$@" 8>&-
}

# The simulated reader: any free TCP port, a pty of its own linked as a COM port (the link
# goes with the reader, also when it vanishes), heartbeats as a reader sends, tags in its field
# and the answers of the MOX measurements.
sim_out="$demo/zatsim.out"
# Writing a number n to $demo/vanish unplugs it at the n-th frame after that.
rm -f "$demo/vanish"
com=$(free_com)
peer "$bin/zatsim" --tcp 0 --pty --link "/dev/$com" --heartbeat 250 --demo \
  --firmware "$demo/firmware.pvn" --vanish "$demo/vanish" \
  >"$sim_out" 2>&1 &
pids+=($!)
for _ in $(seq 600); do
  grep -q '^id ' "$sim_out" 2>/dev/null && break
  kill -0 "${pids[0]}" 2>/dev/null || break
  sleep 0.1
done
tcp=$(sed -n 's/^tcp //p' "$sim_out")
pty=$(sed -n 's/^pty //p' "$sim_out")
if [ -z "$tcp" ] || [ -z "$pty" ] || [ ! -L "/dev/$com" ]; then
  echo "The simulated reader did not start:" >&2
  cat "$sim_out" >&2
  exit 1
fi
own_link "/dev/$com"

# The simulated spectrum analyzer on a pty pair of its own, its client end linked as a COM port.
analyzer_com=$(free_com)
peer "$bin/analyzersim" --link "/dev/$analyzer_com" >"$demo/analyzersim.out" 2>&1 &
pids+=($!)
wait_for "/dev/$analyzer_com" "${pids[-1]}"
own_link "/dev/$analyzer_com"

# The reader's boot console for Clear EEPROM: answers the "C" with the confirmation, once per
# opening of the port, and holds the port until the step closes it (socat drops what the step
# has not read yet when the console ends, however slowly the step reads).
eeprom_com=$(free_com)
links+=("/dev/$eeprom_com -")
cat >"$demo/eeprom-console" <<'SH'
#!/bin/sh
head -c 1 >/dev/null
printf 'Cleared the EEPROM\r\n'
cat >/dev/null
SH
chmod +x "$demo/eeprom-console"
peer bash -c 'while true; do
    setpriv --pdeathsig TERM socat "PTY,link=$1,raw,echo=0,wait-slave" EXEC:"$2" 2>/dev/null \
      || sleep 0.5
  done' loop "/dev/$eeprom_com" "$demo/eeprom-console" &
pids+=($!)
wait_for "/dev/$eeprom_com" "${pids[-1]}"

# The simulated board for the real bossac (a SAM3X8E in its boot monitor) on a pty pair of its
# own, its client end linked as a COM port; it keeps what each run flashed.
bossa_com=$(free_com)
peer "$bin/samboardsim" --link "/dev/$bossa_com" --dump "$demo/board-flash.bin" \
  >"$demo/samboardsim.out" 2>&1 &
pids+=($!)
wait_for "/dev/$bossa_com" "${pids[-1]}"
own_link "/dev/$bossa_com"
flock -u 8
exec 8>&-

# The demo graph: every step type. The base connection is the COM port; the connection change
# moves the steps after it to TCP (the firmware update among them: on TCP it waits a fixed
# time, while on a serial line it would wait for the port to vanish and come back). The report folder lies beside the graph; the flashing tools
# are found relative to the program's folder, the configuration program as given.
standin="$bin/standin"
tasks="Flash with SamBa,Clear EEPROM,Switch To USART,Set Settings Permanent"
tasks+=",Set Hidden Settings (MOX),Set Antenna Count Settings (MOX)"
tasks+=",Set Reflected Power Settings (MOX),Check Status Register,Test Reading,Test GPO"
tasks+=",Spectrum Analyzer Hameg (MOX),Measure Reflected Power (MOX),Change Reader Connection"
tasks+=",Update with Firmware,Open in Quillon,Switch Current System,Reboot Reader,Flash with Bossa"
cat >"$demo/demo.ini" <<INI
[Graph]
Tasks="$tasks"
ReportPath=reports
LongWaitTime=2500
ShortWaitTime=100
DetectSerialReplugAutomatically=false
ReaderInterface=0
ReaderPort=$com
ReaderAddress=$tcp
HardwarePowerControlEnabled=false

[SamBa_0]
Path=../tools/standin
Connection=\\\\USBserial\\\\$com
Type=at91sam7s256-ek
Bootloader=bootloader.bin

[ClearEeprom_1]
ReaderPort=$eeprom_com

[Update_13]
UpdateFile=firmware.pvn
UpdatingBootloader=false

[SetSettingsPerm_3]
SetAttenuation=true
Attenuation=5
SetLinkFreuqency=true
LinkFrequency=2
SetEPCsize=true
EPCsize=12

[HiddenSettings_4]
MinAttenuation=0
FrequencyOffset=0
FrequencyList=0
SetDefaultModulatorSettings=false
PR-ASK-Modulation=false
LowPassFilterEnabled=false

[AntennaCountSettings_5]
AntennaCount=2

[ReflectedPowerSettings_6]
Time=20
Cycles=0
Threshold=5

[CheckStatusReg_7]
ProceedOnZero=false

[ReadTest_8]
Attenuation=0
AntennaIndex=1
ReadSoundIndex=4294967295
Frequency=1
FixedFrequency=865.7
ProceedOnFirstRead=false

[GPOTest_9]
GpoMode=1
TestTime=250
GpoMask=15

[SpectrumAnalyzer_10]
SpecciPort=$analyzer_com

[ReflectedPower_11]
StartFrequency=865
StopFrequency=869
Steps=0.25

[ChangeReaderConnection_12]
ReaderInterface=1
ReaderPort=$com
ReaderAddress=$tcp

[Quillon_14]
Quillon=$standin
QuerySuccess=true

[BOSSA_17]
Path=/usr/bin/bossac
Connection=/dev/$bossa_com
Bootloader=bootloader.bin
Verify=true
INI

reader_id=$(sed -n 's/^id //p' "$sim_out")
cat >"$demo/peers" <<PEERS
READER_PID=${pids[0]}
READER_ID=$reader_id
READER_COM=$com
READER_PTY=$pty
READER_TCP=$tcp
READER_OUTPUT=$sim_out
READER_VANISH=$demo/vanish
ANALYZER_COM=$analyzer_com
EEPROM_COM=$eeprom_com
BOSSA_COM=$bossa_com
BOSSA_OUTPUT=$demo/samboardsim.out
PEERS

echo "Simulated reader: $com ($pty) and TCP $tcp; analyzer: $analyzer_com;" \
  "Clear EEPROM console: $eeprom_com; board for bossac: $bossa_com"
echo "Demo graph: $demo/demo.ini (Open it, then Start All); reports go to $demo/reports/"

echo "ready"

if [ $# -gt 0 ]; then
  "$@"
else
  # Woken by the trap; the children are stopped there.
  while true; do
    sleep 3600 &
    pids+=($!)
    wait $! || true
  done
fi
