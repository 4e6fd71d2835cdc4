#!/usr/bin/env bash
# Digest logins of the HTTP layer against real servers: a static 16-channel
# LAPI recorder served with a Digest login by Apache httpd 2.4
# (mod_auth_digest, its count check on, then off) and by lighttpd
# (mod_auth, htdigest), each an instance of its own on 127.0.0.1 inside a
# private network namespace (tools/netns-run); nothing leaves loopback.
#
#   bench/digestservers/run.sh [build-dir]
#
# For each server: a few hand-made Digest answers (curl) show how it treats
# counts and nonces, then bench_digestservers runs its waves of requests at
# once (each wave waited for before the next), ROUNDS new processes with the
# right password (waves 1,16,64,16) and ROUNDS with a wrong one (1,16,1).
# The server's access log gives, per wave, the requests it received and how
# many it refused with a 401 (and how many of those were marked stale): a
# request belongs to the wave whose start and end (the driver's wall clock)
# enclose the time the server received it. The logs are read once the
# server has stopped, so that nothing it still buffers is missed.
#
# Then the same with LATENCY (25ms) on loopback (tc netem), when the kernel
# has netem; otherwise it says so and skips it.
#
# Environment:
#   ROUNDS=5              driver processes per server and password
#   OTHER=path            another build's bench_digestservers, run in turn with this build's
#   SERVERS="apache-nc-on apache-nc-off lighttpd"
#   WAVES=1,16,64,16  WRONG_WAVES=1,16,1  TIMEOUT_MS=10000
#   LATENCY=25ms          netem delay on lo for the second pass; empty: none
#   BENCH_PASSWORD=...    the password of the login (user admin); never printed (the driver
#                         gets it on its command line: use a bench password)
#   APACHE_SHMEM=1048576  AuthDigestShmemSize (Apache's default is 1000)
#   LOGS=dir              keeps each server's folder (configs, logs, the driver's lines) in dir
#
# Needs root: apt-get installs apache2, apache2-utils and lighttpd when they
# are missing (their system services are not started), and the servers
# switch to www-data. The system's own /etc/apache2 and /etc/lighttpd are
# neither read nor changed.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"

ROUNDS="${ROUNDS:-5}"
SERVERS="${SERVERS:-apache-nc-on apache-nc-off lighttpd}"
WAVES="${WAVES:-1,16,64,16}"
WRONG_WAVES="${WRONG_WAVES:-1,16,1}"
TIMEOUT_MS="${TIMEOUT_MS:-10000}"
LATENCY="${LATENCY-25ms}"
APACHE_SHMEM="${APACHE_SHMEM:-1048576}"
BENCH_PASSWORD="${BENCH_PASSWORD:-recorder-bench-2718}"
WRONG_PASSWORD="not-$BENCH_PASSWORD"
LOGIN_USER=admin
REALM="LAPI recorder"
CHANNELS=16

if [ "$(id -u)" -ne 0 ]; then
  echo "run.sh needs root (apt-get, and servers that switch to www-data)" >&2
  exit 2
fi

if [ "${VELMORA_IN_NETNS:-}" != "1" ]; then
  # Outside the namespace (the package mirror is reachable only from here).
  missing=()
  for p in apache2 apache2-utils lighttpd iproute2 curl; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    # The packages would start their system services on port 80: a
    # policy-rc.d that refuses (unless one is there already) keeps them down.
    added_policy=""
    if [ ! -e /usr/sbin/policy-rc.d ]; then
      printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d
      chmod 755 /usr/sbin/policy-rc.d
      added_policy=1
      trap 'rm -f /usr/sbin/policy-rc.d' EXIT
    fi
    status=0
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"; } || status=$?
    if [ -n "$added_policy" ]; then rm -f /usr/sbin/policy-rc.d; trap - EXIT; fi
    [ "$status" -eq 0 ] || { echo "apt-get failed ($status)" >&2; exit 1; }
  fi
  exec "$ROOT/tools/netns-run" "$0" "$BUILD"
fi

BENCH="$BUILD/bench/digestservers/bench_digestservers"
source "$ROOT/bench/common/runsupport.sh"
bench_require "$BENCH"
if [ -n "${OTHER:-}" ]; then
  [ -x "$OTHER" ] || { echo "OTHER=$OTHER is not a program" >&2; exit 2; }
fi
# bench_cleanup (EXIT) stops every server in PIDS; a signal ends the script through it too.
trap 'exit 130' INT TERM
id www-data >/dev/null 2>&1 || { echo "no user www-data for the servers" >&2; exit 2; }
# The servers' workers run as www-data: they read the recorder and the
# password hashes from the work folder.
chmod 755 "$WORK"

# --- the recorder: LAPI answers as static JSON files --------------------------
envelope() { # URL DATA-JSON
  printf '{\n  "Response": {\n    "ResponseURL": "%s",\n    "CreatedID": -1,\n    "ResponseCode": 0,\n    "SubResponseCode": 0,\n    "ResponseString": "Succeed",\n    "StatusCode": 0,\n    "StatusString": "Succeed",\n    "Data": %s\n  }\n}\n' "$1" "$2"
}
make_recorder() {
  local doc="$1" c s list=""
  mkdir -p "$doc/LAPI/V1.0/System" "$doc/LAPI/V1.0/Channels/System"
  envelope /LAPI/V1.0/System/DeviceInfo \
    '{"DeviceName": "Recorder 01", "DeviceModel": "NVR-516-16", "SerialNumber": "210235C3EN3219000123", "FirmwareVersion": "NVR-B3601.28.10.240105", "HardwareID": "A1", "UbootVersion": "V1.3", "DeviceCode": "NVR516", "ID": 1, "Manufacturer": "Fake", "BuildDate": {"Year": 2024, "Month": 1, "Day": 5}}' \
    > "$doc/LAPI/V1.0/System/DeviceInfo"
  for c in $(seq 1 "$CHANNELS"); do
    [ -n "$list" ] && list+=", "
    list+="{\"ID\": $c, \"Name\": \"Camera $(printf %02d "$c")\", \"DeviceModel\": \"FC-$((100 + c))\", \"Status\": 1, \"OffReason\": 1, \"DeviceType\": 0, \"AccessProtocol\": 1, \"AddType\": 0, \"IsPoEPort\": 0, \"Manufacturer\": \"Fake\", \"StreamNums\": 2}"
    local streams=""
    for s in 0 1; do
      local w=1920 h=1080 rate=4096
      [ "$s" -eq 1 ] && { w=704; h=576; rate=512; }
      [ -n "$streams" ] && streams+=", "
      streams+="{\"ID\": $s, \"Enabled\": 1, \"RTSPURL\": \"rtsp://127.0.0.1:554/unicast/c$c/s$s/\", \"VideoEncodeInfo\": {\"EncodeFormat\": 1, \"Resolution\": {\"Width\": $w, \"Height\": $h}, \"BitRate\": $rate, \"FrameRate\": 25, \"IFrameInterval\": 50, \"ImageQuality\": 3, \"SmoothLevel\": 5, \"SmartEncodeMode\": 0}}"
    done
    mkdir -p "$doc/LAPI/V1.0/Channels/$c/Media/Video/Streams"
    envelope "/LAPI/V1.0/Channels/$c/Media/Video/Streams/DetailInfos" \
      "{\"ID\": $c, \"Name\": \"Camera $(printf %02d "$c")\", \"Nums\": 2, \"VideoStreamInfos\": [$streams]}" \
      > "$doc/LAPI/V1.0/Channels/$c/Media/Video/Streams/DetailInfos"
  done
  envelope /LAPI/V1.0/Channels/System/ChannelDetailInfos "{\"Nums\": $CHANNELS, \"DetailInfos\": [$list]}" \
    > "$doc/LAPI/V1.0/Channels/System/ChannelDetailInfos"
  chmod -R a+rX "$doc"
}
make_recorder "$WORK/recorder"
md5() { printf '%s' "$1" | md5sum | cut -d' ' -f1; }
# What htdigest writes: user:realm:MD5(user:realm:password).
printf '%s:%s:%s\n' "$LOGIN_USER" "$REALM" "$(md5 "$LOGIN_USER:$REALM:$BENCH_PASSWORD")" > "$WORK/digest.users"
chmod 644 "$WORK/digest.users"

# --- the servers -------------------------------------------------------------
# Access log, one request a line: received (us since 1970) | ended | status |
# request line | the request's Authorization | the answer's WWW-Authenticate.
# A Digest Authorization carries a hash, never the password.
PORT=18080
SERVER_PID=""
SERVER_DIR=""
SERVER_NAME=""

write_apache_conf() { # DIR NCCHECK
  local d="$1" nc="$2" m=/usr/lib/apache2/modules
  cat > "$d/httpd.conf" <<EOF
ServerRoot "$d"
ServerName 127.0.0.1
Listen 127.0.0.1:$PORT
PidFile "$d/httpd.pid"
DefaultRuntimeDir "$d"
ErrorLog "$d/logs/error.log"
LogLevel warn
User www-data
Group www-data
LoadModule mpm_event_module $m/mod_mpm_event.so
LoadModule authn_core_module $m/mod_authn_core.so
LoadModule authn_file_module $m/mod_authn_file.so
LoadModule authz_core_module $m/mod_authz_core.so
LoadModule authz_user_module $m/mod_authz_user.so
LoadModule auth_digest_module $m/mod_auth_digest.so
LoadModule mime_module $m/mod_mime.so
TypesConfig /dev/null
KeepAlive On
MaxKeepAliveRequests 100
KeepAliveTimeout 5
AuthDigestShmemSize $APACHE_SHMEM
LogFormat "%{begin:usec}t|%{end:usec}t|%>s|%r|%{Authorization}i|%{WWW-Authenticate}o" digestbench
CustomLog "$d/logs/access.log" digestbench
DocumentRoot "$WORK/recorder"
<Directory />
    Require all denied
</Directory>
<Directory "$WORK/recorder">
    Options None
    AllowOverride None
    ForceType application/json
    Require all granted
</Directory>
<Location "/LAPI/">
    AuthType Digest
    AuthName "$REALM"
    AuthDigestDomain "/LAPI/"
    AuthDigestProvider file
    AuthUserFile "$WORK/digest.users"
    AuthDigestNcCheck $nc
    Require valid-user
</Location>
EOF
}

write_lighttpd_conf() { # DIR
  local d="$1"
  cat > "$d/lighttpd.conf" <<EOF
server.document-root = "$WORK/recorder"
server.bind = "127.0.0.1"
server.port = $PORT
server.username = "www-data"
server.groupname = "www-data"
server.errorlog = "$d/logs/error.log"
server.modules = ("mod_auth", "mod_authn_file", "mod_accesslog")
mimetype.assign = ("" => "application/json")
auth.backend = "htdigest"
auth.backend.htdigest.userfile = "$WORK/digest.users"
auth.require = ("/LAPI/" => ("method" => "digest", "realm" => "$REALM", "require" => "valid-user"))
accesslog.filename = "$d/logs/access.log"
accesslog.format = "%{begin:usec}t|%{end:usec}t|%>s|%r|%{Authorization}i|%{WWW-Authenticate}o"
EOF
}

# start_server NAME: starts that server setting in a folder of its own and
# waits until it challenges a request.
start_server() {
  SERVER_NAME="$1"
  SERVER_DIR="$WORK/$1$PASS_SUFFIX"
  mkdir -p "$SERVER_DIR"
  # The servers write their logs as www-data (lighttpd opens them after it switched).
  install -d -o www-data -g www-data "$SERVER_DIR/logs"
  case "$1" in
    apache-nc-on|apache-nc-off)
      write_apache_conf "$SERVER_DIR" "$([ "$1" = apache-nc-on ] && echo On || echo Off)"
      apache2 -t -f "$SERVER_DIR/httpd.conf" > "$SERVER_DIR/configtest" 2>&1 || { cat "$SERVER_DIR/configtest" >&2; exit 1; }
      apache2 -f "$SERVER_DIR/httpd.conf" -DFOREGROUND > "$SERVER_DIR/stdout" 2>&1 &
      ;;
    lighttpd)
      write_lighttpd_conf "$SERVER_DIR"
      lighttpd -tt -f "$SERVER_DIR/lighttpd.conf" > "$SERVER_DIR/configtest" 2>&1 || { cat "$SERVER_DIR/configtest" >&2; exit 1; }
      lighttpd -D -f "$SERVER_DIR/lighttpd.conf" > "$SERVER_DIR/stdout" 2>&1 &
      ;;
    *) echo "unknown server setting $1" >&2; exit 2 ;;
  esac
  SERVER_PID=$!
  PIDS+=("$SERVER_PID")
  local code=""
  for _ in $(seq 1 100); do
    code=$(curl --silent --output /dev/null --write-out '%{http_code}' --max-time 2 "http://127.0.0.1:$PORT/LAPI/V1.0/System/DeviceInfo" || true)
    [ "$code" = 401 ] && break
    kill -0 "$SERVER_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ "$code" != 401 ]; then
    echo "$1 did not start (or does not ask for a login: $code):" >&2
    cat "$SERVER_DIR/stdout" "$SERVER_DIR/logs/error.log" >&2 2>/dev/null || true
    exit 1
  fi
}

# stop_server: the server ends (Apache takes its workers with it) and is
# waited for; its logs are complete from then on.
stop_server() {
  kill -TERM "$SERVER_PID" 2>/dev/null || true
  wait "$SERVER_PID" 2>/dev/null || true
  local left=()
  for p in "${PIDS[@]}"; do [ "$p" != "$SERVER_PID" ] && left+=("$p"); done
  PIDS=("${left[@]}")
  SERVER_PID=""
}

server_version() {
  case "$1" in
    apache-*) apache2 -v | sed -n 's/^Server version: //p' ;;
    lighttpd) lighttpd -v | cut -d' ' -f1 ;;
  esac
}

# --- hand-made Digest answers (curl) -------------------------------------------
# challenge: the WWW-Authenticate of an unanswered request, on a connection of its own.
challenge() {
  curl --silent --include --output - "http://127.0.0.1:$PORT$1" | tr -d '\r' | sed -n 's/^[Ww][Ww][Ww]-[Aa]uthenticate: //p'
}
param() { # CHALLENGE NAME: the parameter's value, quotes taken off
  sed -n "s/.*[ ,]$2=\"\{0,1\}\([^\",]*\)\"\{0,1\}.*/\1/p" <<< " $1"
}
# answer PATH NONCE NC OPAQUE PASSWORD: status, time (ms), and " stale" when
# the answer's challenge was marked stale.
answer() {
  local uri="$1" nonce="$2" nc="$3" opaque="$4" password="$5" cnonce="c$RANDOM$RANDOM" ha1 ha2 resp auth out
  ha1=$(md5 "$LOGIN_USER:$REALM:$password")
  ha2=$(md5 "GET:$uri")
  resp=$(md5 "$ha1:$nonce:$nc:$cnonce:auth:$ha2")
  auth="Digest username=\"$LOGIN_USER\", realm=\"$REALM\", nonce=\"$nonce\", uri=\"$uri\", algorithm=MD5, response=\"$resp\", qop=auth, nc=$nc, cnonce=\"$cnonce\""
  [ -n "$opaque" ] && auth+=", opaque=\"$opaque\""
  out=$(curl --silent --include --output - --write-out '\n%{time_total}' -H "Authorization: $auth" "http://127.0.0.1:$PORT$uri" | tr -d '\r')
  local status time stale=""
  status=$(head -1 <<< "$out" | cut -d' ' -f2)
  time=$(tail -1 <<< "$out" | awk '{printf "%.0f", $1 * 1000}')
  grep -qi '^www-authenticate:.*stale=\(true\|"true"\)' <<< "$out" && stale=" stale"
  echo "$status$stale ${time}ms"
}

# What the server does with counts and nonces, each request on a connection
# of its own. (Each result is taken into a variable first: a signal that
# comes while bash reads a command substitution inside a longer string
# makes it fail to parse the rest.)
probe_server() {
  local p=/LAPI/V1.0/System/DeviceInfo c1 c2 c3 n1 n2 n3 o1 o2 o3 same
  local first again three two four older wrong right
  c1=$(challenge $p); c2=$(challenge $p)
  n1=$(param "$c1" nonce); n2=$(param "$c2" nonce); o1=$(param "$c1" opaque); o2=$(param "$c2" opaque)
  same="a new nonce each"
  [ "$n1" = "$n2" ] && same="the same nonce"
  if [ -n "$o1" ]; then
    if [ "$o1" = "$o2" ]; then same+=", the same opaque"; else same+=", a new opaque each"; fi
  fi
  echo "   challenge: $(sed 's/nonce="[^"]*"/nonce=".."/; s/opaque="[^"]*"/opaque=".."/' <<< "$c1")"
  echo "   two challenges: $same"
  first=$(answer $p "$n2" 00000001 "$o2" "$BENCH_PASSWORD")
  again=$(answer $p "$n2" 00000001 "$o2" "$BENCH_PASSWORD")
  three=$(answer $p "$n2" 00000003 "$o2" "$BENCH_PASSWORD")
  two=$(answer $p "$n2" 00000002 "$o2" "$BENCH_PASSWORD")
  four=$(answer $p "$n2" 00000004 "$o2" "$BENCH_PASSWORD")
  echo "   on the second nonce: nc=1 $first; nc=1 again $again; nc=3 $three; nc=2 after it $two; nc=4 $four"
  older=$(answer $p "$n1" 00000001 "$o1" "$BENCH_PASSWORD")
  echo "   the first nonce, after the second was used: nc=1 $older"
  c3=$(challenge $p); n3=$(param "$c3" nonce); o3=$(param "$c3" opaque)
  wrong=$(answer $p "$n3" 00000001 "$o3" "$WRONG_PASSWORD")
  right=$(answer $p "$n3" 00000002 "$o3" "$BENCH_PASSWORD")
  echo "   a wrong password: $wrong; then the right one on that nonce, nc=2: $right"
}

# --- the driver's waves, joined with the access log ----------------------------
# run_driver PROGRAM LABEL PASSWORD-KIND ROUND: one process; its wave lines
# are kept for the join.
run_driver() {
  local program="$1" label="$2" kind="$3" round="$4" password waves out
  if [ "$kind" = right ]; then password="$BENCH_PASSWORD"; waves="$WAVES"; else password="$WRONG_PASSWORD"; waves="$WRONG_WAVES"; fi
  out="$SERVER_DIR/driver-$label-$kind-$round.out"
  "$program" --url "http://127.0.0.1:$PORT" --user "$LOGIN_USER" --password "$password" --waves "$waves" \
    --channels "$CHANNELS" --timeout-ms "$TIMEOUT_MS" --rounds 1 > "$out" 2> "$SERVER_DIR/driver-$label-$kind-$round.err" \
    || { echo "bench_digestservers ($label) failed:" >&2; cat "$out" "$SERVER_DIR/driver-$label-$kind-$round.err" >&2; exit 1; }
  echo "$label $kind $round" >> "$SERVER_DIR/runs"
}

# The requests of each wave in the access log: per driver wave line,
# "requests 401s stale-401s distinct-nonces-answered".
join_waves() { # DRIVER-OUT ACCESS-LOG
  awk -F'|' -v waves="$1" '
    BEGIN {
      n = 0
      while ((getline line < waves) > 0) {
        if (line !~ /^wave /) continue
        n++
        split(line, kv, " ")
        for (i in kv) { split(kv[i], p, "="); if (p[1] == "start_us") s[n] = p[2]; if (p[1] == "end_us") e[n] = p[2] }
      }
    }
    {
      for (w = 1; w <= n; w++) {
        if ($1 + 0 >= s[w] + 0 && $1 + 0 <= e[w] + 0) {
          req[w]++
          if ($3 == 401) { r401[w]++; if ($6 ~ /stale=("|\\")*true/) stale[w]++ }
          if (match($5, /nonce=\\?"[^"\\]*/)) { nn = substr($5, RSTART, RLENGTH); if (!((w, nn) in seen)) { seen[w, nn] = 1; nonces[w]++ } }
          break
        }
      }
    }
    END { for (w = 1; w <= n; w++) printf "%d %d %d %d\n", req[w], r401[w], stale[w], nonces[w] }
  ' "$2"
}

# report_server: per driver process and wave, then per wave over the rounds
# (min / median / max), with this build's wave times over the other's,
# paired by round, when OTHER is given.
report_server() {
  local log="$SERVER_DIR/logs/access.log" label kind round out
  : > "$SERVER_DIR/table"
  while read -r label kind round; do
    out="$SERVER_DIR/driver-$label-$kind-$round.out"
    # label kind round wave queries answered requests 401s stale nonces ms errors
    paste -d' ' <(grep '^wave ' "$out") <(join_waves "$out" "$log") | awk -v l="$label" -v k="$kind" -v r="$round" '{
      for (i = 1; i <= NF; i++) { split($i, p, "="); f[p[1]] = p[2] }
      print l, k, r, f["index"], f["queries"], f["answered"], $(NF-3), $(NF-2), $(NF-1), $NF, f["ms"], f["errors"]
    }' >> "$SERVER_DIR/table"
  done < "$SERVER_DIR/runs"
  awk '{ printf "   %-5s %-5s round %d wave %d: %3d/%-3d answered, %4d requests (%3d x 401, %3d stale), %3d nonces answered, errors %-10s %8.1f ms\n", $1, $2, $3, $4, $6, $5, $7, $8, $9, $10, $12, $11 }' \
    "$SERVER_DIR/table"
  echo "   -- per wave over $ROUNDS processes: answered/queries, requests per query, then min / median / max per process"
  awk '
    function stats(name, k, fmt,    c, i, j, v, x, m) {
      c = cnt[k]
      for (i = 1; i <= c; i++) v[i] = val[name, k, i]
      for (i = 2; i <= c; i++) { x = v[i]; for (j = i - 1; j >= 1 && v[j] > x; j--) v[j + 1] = v[j]; v[j + 1] = x }
      m = (c % 2) ? v[(c + 1) / 2] : (v[c / 2] + v[c / 2 + 1]) / 2
      return sprintf(fmt " / " fmt " / " fmt, v[1], m, v[c])
    }
    {
      k = $1 " " $2 " " $4
      if (!(k in cnt)) order[++n] = k
      c = ++cnt[k]
      size[k] = $5; q[k] += $5; a[k] += $6; req[k] += $7
      val["req", k, c] = $7; val["401", k, c] = $8; val["stale", k, c] = $9; val["ms", k, c] = $11
      ms[$1, $2, $4, $3] = $11
    }
    END {
      for (i = 1; i <= n; i++) {
        k = order[i]; split(k, p, " ")
        paired = ""
        if (p[1] == "this") {
          pc = 0
          for (r = 1; r <= cnt[k]; r++) if ((("other", p[2], p[3], r) in ms) && ms["other", p[2], p[3], r] > 0) val["pair", k, ++pc] = ms["this", p[2], p[3], r] / ms["other", p[2], p[3], r]
          if (pc > 0) { saved = cnt[k]; cnt[k] = pc; paired = "; this/other " stats("pair", k, "%.2f"); cnt[k] = saved }
        }
        printf "   %-5s %-5s wave %d (%2d queries): %d/%d answered, %.2f requests a query; requests %s; 401 %s; stale %s; ms %s%s\n",
          p[1], p[2], p[3], size[k], a[k], q[k], req[k] / q[k], stats("req", k, "%d"), stats("401", k, "%d"), stats("stale", k, "%d"), stats("ms", k, "%.1f"), paired
      }
    }' "$SERVER_DIR/table"
}

# The server's own complaints, by kind, with the counts, addresses and times taken out.
error_kinds() {
  [ -s "$SERVER_DIR/logs/error.log" ] || return 0
  { grep -v -E ':notice\]|server (started|stopped)' "$SERVER_DIR/logs/error.log" || true; } |
    sed -E 's/^\[[^]]*\] //; s/^[0-9-]+ [0-9:]+: //; s/\[pid [^]]*\] //; s/\[client [^]]*\] //; s/ IP: [0-9.]+//; s/[0-9]+/N/g' | sort | uniq -c | sort -rn | awk 'NR <= 8' | sed 's/^/   server log: /'
}

bench_server() { # NAME
  start_server "$1"
  echo "== $1$PASS_SUFFIX: $(server_version "$1"), 127.0.0.1:$PORT, $CHANNELS-channel recorder, realm \"$REALM\""
  probe_server
  : > "$SERVER_DIR/runs"
  local kind r
  for kind in right wrong; do
    for r in $(seq 1 "$ROUNDS"); do
      # This build and the other in turn, the other first every second round.
      if [ -n "${OTHER:-}" ] && [ $(( r % 2 )) -eq 0 ]; then
        run_driver "$OTHER" other "$kind" "$r"; run_driver "$BENCH" this "$kind" "$r"
      else
        run_driver "$BENCH" this "$kind" "$r"
        [ -n "${OTHER:-}" ] && run_driver "$OTHER" other "$kind" "$r"
      fi
    done
  done
  stop_server
  report_server
  error_kinds
  if [ -n "${LOGS:-}" ]; then mkdir -p "$LOGS" && cp -r "$SERVER_DIR" "$LOGS/"; fi
  PORT=$((PORT + 1))
}

load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "== Digest logins against real servers: waves $WAVES (right password), $WRONG_WAVES (wrong), $ROUNDS processes each; load average $load, $(nproc) cores"
PASS_SUFFIX=""
for s in $SERVERS; do bench_server "$s"; done

if [ -n "$LATENCY" ]; then
  if tc qdisc add dev lo root netem delay "$LATENCY" 2> "$WORK/tc.err"; then
    PASS_SUFFIX="+$LATENCY"
    echo "== the same with $LATENCY on loopback (netem; each way: a round trip takes twice that)"
    for s in $SERVERS; do bench_server "$s"; done
    tc qdisc del dev lo root 2>/dev/null || true
  else
    echo "== latency skipped: tc netem delay $LATENCY on lo failed ($(tr '\n' ' ' < "$WORK/tc.err"); no netem in this kernel?)"
  fi
fi
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
