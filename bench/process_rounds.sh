# Sourced by the whole-process benchmarks: measuring one run of a command
# and summing up alternated rounds.

# measure_run FILE COMMAND…: runs the command (output to $work/cmd.out and
# $work/cmd.err) and appends one line to FILE:
#   cpu_s wall_s peak_kB voluntary_switches involuntary_switches
# (CPU is user + system of the process and every thread and child of it.)
measure_run() {
    local file=$1
    shift
    /usr/bin/time -f '%U %S %e %M %w %c' -o "$work/time.one" "$@" >"$work/cmd.out" 2>"$work/cmd.err"
    awk '{ printf "%.3f %.3f %d %d %d\n", $1 + $2, $3, $4, $5, $6 }' "$work/time.one" >>"$file"
}

# column_min_median FILE COLUMN: "min median" of that column (1-based).
column_min_median() {
    awk -v c="$2" '{ print $c }' "$1" | sort -g |
        awk '{ v[NR] = $1 } END { printf "%s %s", v[1], v[int((NR + 1) / 2)] }'
}

# load_average: the three load figures of /proc/loadavg.
load_average() {
    cut -d ' ' -f 1-3 /proc/loadavg
}
