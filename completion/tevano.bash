# bash completion for tevano: the commands, each command's own options, the words of the
# enumerated options, and the files each argument takes.

_tevano_opts_station="--audio-in --raw-rate --channel --audio-out --out-rate --waveform --ptt --clock
 --pacing --speed --headless --window --scale --screenshot --text-dump --keys --calendar
 --audio-clock-ppm --profile --lang --sync --no-sync --auto-save --min-lines --log --on-picture
 --fsk-id --no-fsk-id --cw-id --list-devices --list-modes --help -h --version"
_tevano_opts_receive="--raw-rate --channel --clock --profile --sync --no-sync --format --output -o --mode
 --log --on-picture --help -h --version"
_tevano_opts_send="--audio-out --out-rate --waveform --ptt --clock --pacing --speed --screenshot
 --text-dump --keys --profile --output -o --mode --call --fsk-id --no-fsk-id --cw-id --help -h
 --version"
_tevano_opts_tones="--raw-rate --channel --clock --profile --help -h --version"

_tevano_audio="wav flac ogg oga opus aif aiff au caf w64 rf64 raw s16 pcm"

# Directories, and the files whose extension is one of $1 (any file when $1 is empty).
_tevano_files() {
    local exts=$1 f e
    compopt -o filenames 2>/dev/null
    while IFS= read -r f; do
        if [[ -d $f || -z $exts ]]; then
            COMPREPLY+=("$f")
            continue
        fi
        for e in $exts; do
            if [[ ${f,,} == *."$e" ]]; then
                COMPREPLY+=("$f")
                break
            fi
        done
    done < <(compgen -f -- "$cur")
}

_tevano() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    local cmd=station
    if ((COMP_CWORD > 1)); then
        case ${COMP_WORDS[1]} in receive | send | tones | help) cmd=${COMP_WORDS[1]} ;; esac
    fi
    # --option=value: one word, or three where "=" breaks words (bash's default)
    if [[ $cur == = ]]; then
        cur=""
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == --*=* ]]; then
        prev=${cur%%=*}
        cur=${cur#*=}
    fi

    case $prev in
        --mode) COMPREPLY=($(compgen -W "r36 r72 avt sct r12 r24 r8bw r12bw r24bw s2 sdx m1 m2 m3 m4 w30 w60 w120 w180 p50 p90 p120 p180 p160 p240 p290 p3 p5 p7 mp73 mp115 mp140 mp175 mr73 mr90 mr115 mr140 mr175 ml180 ml240 ml280 ml320" -- "$cur")); return ;;
        --waveform) COMPREPLY=($(compgen -W "sine square" -- "$cur")); return ;;
        --channel) COMPREPLY=($(compgen -W "left right mix" -- "$cur")); return ;;
        --clock) COMPREPLY=($(compgen -W "2457600 1996800" -- "$cur")); return ;;
        --pacing) COMPREPLY=($(compgen -W "free realtime" -- "$cur")); return ;;
        --profile) COMPREPLY=($(compgen -W "standard original" -- "$cur")); return ;;
        --lang) COMPREPLY=($(compgen -W "ja en" -- "$cur")); return ;;
        --format) COMPREPLY=($(compgen -W "png bmp" -- "$cur")); return ;;
        --ptt)
            if [[ $cur == rts:* || $cur == dtr:* ]]; then
                local kind=${cur%%:*} dev
                for dev in $(compgen -f -- "${cur#*:}"); do COMPREPLY+=("$kind:$dev"); done
            else
                compopt -o nospace 2>/dev/null
                COMPREPLY=($(compgen -W "none rts: dtr: hamlib: rigctld:" -- "$cur"))
            fi
            return
            ;;
        --audio-in)
            COMPREPLY=($(compgen -W "default -" -- "$cur"))
            _tevano_files "$_tevano_audio"
            return
            ;;
        --audio-out)
            COMPREPLY=($(compgen -W "default" -- "$cur"))
            _tevano_files "$_tevano_audio"
            return
            ;;
        -o | --output)
            if [[ $cmd == receive ]]; then
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -d -- "$cur"))
            else
                _tevano_files "$_tevano_audio"
            fi
            return
            ;;
        --screenshot) _tevano_files "png"; return ;;
        --text-dump | --log) _tevano_files ""; return ;;
        --on-picture) COMPREPLY=($(compgen -c -- "$cur")); return ;;
        --raw-rate | --out-rate | --speed | --scale | --keys | --calendar | --audio-clock-ppm | --call | --min-lines | --cw-id)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        local opts=_tevano_opts_$cmd
        [[ $cmd == help ]] && opts=_tevano_opts_tones
        COMPREPLY=($(compgen -W "${!opts}" -- "$cur"))
        return
    fi
    case $cmd in
        station)
            if ((COMP_CWORD == 1)); then
                COMPREPLY=($(compgen -W "receive send tones help /T" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "/T" -- "$cur"))
            fi
            ;;
        help) ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W "receive send tones" -- "$cur")) ;;
        send) _tevano_files "bmp" ;;
        receive | tones)
            COMPREPLY=($(compgen -W "-" -- "$cur"))
            _tevano_files "$_tevano_audio"
            ;;
    esac
}

complete -F _tevano tevano
