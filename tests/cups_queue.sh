#!/bin/bash
# A private CUPS scheduler with one queue, for the tests that print to a
# printer: `cups_queue.sh start DIR` starts cupsd with its configuration,
# spool and socket under DIR (nothing shared with a system cupsd) and adds
# the queue "pelmora-test", whose jobs are written to DIR/out/printed;
# it prints the socket to use as CUPS_SERVER. `cups_queue.sh stop DIR` ends
# that scheduler. Fails (status 1, reason on stderr) when cupsd cannot run.
set -u
command=${1:-}
dir=${2:-}
if [ -z "$command" ] || [ -z "$dir" ]; then
    echo "usage: $0 start|stop DIR" >&2
    exit 2
fi

stop() {
    if [ -f "$dir/cupsd.pid" ]; then
        local pid
        pid=$(cat "$dir/cupsd.pid")
        kill "$pid" 2>/dev/null
        # It writes its state as it ends: wait, so the folder can go.
        for _ in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        rm -f "$dir/cupsd.pid"
    fi
}

if [ "$command" = stop ]; then
    stop
    exit 0
fi

cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
lpadmin=$(command -v lpadmin || echo /usr/sbin/lpadmin)
for tool in "$cupsd" "$lpadmin"; do
    [ -x "$tool" ] || { echo "no $(basename "$tool") (packages cups-daemon, cups-client)" >&2; exit 1; }
done

mkdir -p "$dir"/{conf,spool/tmp,cache,state,log,out,bin/filter,bin/backend}
# The scheduler's own programs, and the queue's one filter: it keeps the
# job as it came (Qt sends PDF), so the file written is what was sent, and
# the job's copies and options in DIR/out/options.
for part in daemon notifier; do
    ln -sfn "/usr/lib/cups/$part" "$dir/bin/$part"
done
cat >"$dir/bin/filter/pelmora-keep" <<'FILTER'
#!/bin/sh
printf '%s\n%s\n' "$4" "$5" >"${0%/bin/filter/*}/out/options"
exec cat ${6:+"$6"}
FILTER
chmod 0755 "$dir/bin/filter/pelmora-keep" "$dir"/bin "$dir"/bin/filter "$dir"/bin/backend
socket="$dir/cups.sock"
# cupsd refuses group- or world-writable directories of its own.
chmod 0755 "$dir" "$dir"/conf "$dir"/cache "$dir"/state "$dir"/log
chmod 0710 "$dir"/spool
chmod 1777 "$dir"/spool/tmp "$dir"/out
cat >"$dir/conf/cups-files.conf" <<CONF
FileDevice Yes
ServerBin $dir/bin
ServerRoot $dir/conf
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
CONF
cat >"$dir/conf/cupsd.conf" <<CONF
Listen $socket
LogLevel warn
Browsing No
DefaultAuthType None
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF

# A PostScript printer with two page sizes, whose jobs go through the filter.
cat >"$dir/conf/pelmora-test.ppd" <<'PPD'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "PELMORA.PPD"
*Manufacturer: "Pelmora"
*Product: "(Pelmora test queue)"
*ModelName: "Pelmora test queue"
*ShortNickName: "Pelmora test queue"
*NickName: "Pelmora test queue"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/pdf 0 pelmora-keep"
*OpenUI *PageSize/Page Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "18 18 577 824"
*ImageableArea Letter/Letter: "18 18 594 774"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/Letter: "612 792"
PPD

stop
"$cupsd" -f -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf" </dev/null >>"$dir/log/cupsd.out" 2>&1 &
echo $! >"$dir/cupsd.pid"
for _ in $(seq 100); do
    [ -S "$socket" ] && break
    kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null || break
    sleep 0.05
done
if [ ! -S "$socket" ]; then
    echo "cupsd did not start: $(tail -n 3 "$dir/log/cupsd.out" "$dir/log/error_log" 2>/dev/null | tr '\n' ' ')" >&2
    stop
    exit 1
fi
if ! CUPS_SERVER=$socket "$lpadmin" -p pelmora-test -E -v "file://$dir/out/printed" -P "$dir/conf/pelmora-test.ppd" >>"$dir/log/cupsd.out" 2>&1; then
    echo "lpadmin could not add the queue: $(tail -n 3 "$dir/log/cupsd.out" | tr '\n' ' ')" >&2
    stop
    exit 1
fi
echo "$socket"
