# Stages shared by run-tests.sh and robustness.sh (sourced, POSIX sh): the
# stages asked for, and their timing. Each stage's wall time goes to the
# file $WUK_STAGE_TIMES, a line
# "NAME SECONDS" a stage, printed as it ends and as a table at the end. A
# script that finds the variable unset keeps a file of its own and prints
# its own table; run from run-tests.sh, robustness.sh adds its stages to the
# caller's.

# stages_asked KNOWN DEFAULT [ARG ...]: the stages named by the variable
# STAGES and by the arguments (--stage NAME or --stage=NAME, any number),
# into $stages; DEFAULT when none is named. Ends the script through the
# caller's fail on any other argument or a name not in KNOWN.
stages_asked() {
    stages_known=$1
    stages_default=$2
    shift 2
    stages=${STAGES:-}
    while [ $# -gt 0 ]; do
        case $1 in
        --stage) [ $# -ge 2 ] || fail "--stage needs a name"; stages="$stages $2"; shift 2 ;;
        --stage=*) stages="$stages ${1#--stage=}"; shift ;;
        *) fail "unknown argument $1 (usage: $0 [--stage NAME]...; stages: $stages_known)" ;;
        esac
    done
    [ -n "$(echo $stages)" ] || stages=$stages_default
    for stage in $stages; do
        case " $stages_known " in *" $stage "*) ;; *) fail "no stage $stage (stages: $stages_known)" ;; esac
    done
}

# wanted NAME: whether stage NAME is asked for.
wanted() { case " $stages " in *" $1 "*) return 0 ;; esac; return 1; }

stage_times_begin() {
    if [ -z "${WUK_STAGE_TIMES:-}" ]; then
        mkdir -p "$1"
        WUK_STAGE_TIMES=$1/stage-times
        : >"$WUK_STAGE_TIMES"
        export WUK_STAGE_TIMES
        stage_times_start=$(date +%s)
        stage_times_owner=1
    else
        stage_times_owner=0
    fi
}

# timed NAME COMMAND [ARG ...]: runs the command as stage NAME and records
# its time; a failure ends the script with the command's status.
timed() {
    timed_name=$1
    shift
    timed_start=$(date +%s)
    printf '\n=== %s\n' "$timed_name"
    "$@"
    timed_seconds=$(($(date +%s) - timed_start))
    echo "$timed_name $timed_seconds" >>"$WUK_STAGE_TIMES"
    printf '=== %s: %dm%02ds\n' "$timed_name" $((timed_seconds / 60)) $((timed_seconds % 60))
}

# One line of the stages run so far and the whole run's wall time, by the
# script that began the file.
stage_times_table() {
    [ "$stage_times_owner" = 1 ] || return 0
    awk -v total=$(($(date +%s) - stage_times_start)) '
        function t(s) { return sprintf("%dm%02ds", s / 60, s % 60) }
        { line = line $1 " " t($2) ", " }
        END { print "stage times: " line "total " t(total) }' "$WUK_STAGE_TIMES"
}
