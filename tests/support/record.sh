# Sourced: `record FILE ERRORS` records the null sink's monitor of the server pulse.sh started
# (s16le, 44.1 kHz, stereo) into FILE, parec's complaints into ERRORS, and returns once the first
# bytes came: the monitor hands them over a while (up to two seconds) after parec connects, and
# the recording runs with the clock from then on. At the server's default latency the recording
# comes in fragments of two seconds, and the start of a stream was now and then lost; 20 ms keeps
# it whole. Leaves parec's process id in `recorder`; fails when parec ends before recording.
record() {
    parec -d orvanthe.monitor --latency-msec=20 --raw --format=s16le --rate=44100 --channels=2 \
        >"$1" 2>"$2" &
    recorder=$!
    for _ in $(seq 500); do
        [ -s "$1" ] && return 0
        kill -0 "$recorder" 2>/dev/null || { echo "parec ended: $(cat "$2")" >&2; return 1; }
        sleep 0.01
    done
    return 0
}
