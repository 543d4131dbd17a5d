# Bash completion for tevix and tevix-run: subcommands, flags, and file
# names of the kind a flag takes (.tvx, .prg, .asm, images, maps).
# Installed as share/bash-completion/completions/tevix and .../tevix-run;
# or load it by hand: source editors/bash/tevix.bash

_tevix_files() {  # completes file names ending in one of the given extensions, and directories
  local IFS=$'\n' pattern="$1"
  COMPREPLY=($(compgen -f -X "!*.@($pattern)" -- "$cur") $(compgen -d -- "$cur"))
}

_tevix() {
  local cur prev words cword
  _init_completion 2>/dev/null || {
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev="${COMP_WORDS[COMP_CWORD-1]}"
    cword=$COMP_CWORD
  }
  shopt -s extglob
  local sub="${COMP_WORDS[1]}"
  case "$prev" in
    -i|--i|-in) _tevix_files tvx; return ;;
    -o|--o|-out)
      if [ "$sub" = compile ]; then _tevix_files asm; else _tevix_files 'prg|asm'; fi
      return ;;
    -vice-labels|--vice-labels|-source-map|--source-map|-debug-info|--debug-info)
      COMPREPLY=($(compgen -f -- "$cur")); return ;;
  esac
  if [ "$cword" -eq 1 ]; then
    if [[ "$cur" == -* ]]; then
      COMPREPLY=($(compgen -W "-V --version -h --help" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "build compile lsp help" -- "$cur"))
      local IFS=$'\n'
      COMPREPLY+=($(compgen -f -X '!*.tvx' -- "$cur"))
    fi
    return
  fi
  [ "$sub" = lsp ] && [[ "$cur" != -* ]] && return
  if [[ "$cur" == -* ]]; then
    case "$sub" in
      build) COMPREPLY=($(compgen -W "-i -o -O --keep-asm --no-cbm --auto-long-jump --vice-labels --source-map --debug-info --help" -- "$cur")) ;;
      compile) COMPREPLY=($(compgen -W "-i -o -O --help" -- "$cur")) ;;
      lsp) COMPREPLY=($(compgen -W "--stdio" -- "$cur")) ;;
      *) COMPREPLY=($(compgen -W "-o" -- "$cur")) ;;
    esac
    return
  fi
  _tevix_files tvx
}

_tevix_run() {
  local cur prev words cword
  _init_completion 2>/dev/null || {
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev="${COMP_WORDS[COMP_CWORD-1]}"
  }
  shopt -s extglob
  case "$prev" in
    --input|--max-cycles|--peek|--frames) return ;;
    --screenshot) _tevix_files png; return ;;
    --mmc64) _tevix_files 'img|bin|raw'; return ;;
    --map) _tevix_files 'map'; return ;;
    --debug-info) _tevix_files 'json'; return ;;
    --profile-out) COMPREPLY=($(compgen -f -- "$cur")); return ;;
  esac
  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "--input --max-cycles --peek --mmc64 --mmc64-readonly --stats --map --screen --screenshot --frames --debug-info --profile --profile-out --dap --help" -- "$cur"))
    return
  fi
  _tevix_files prg
}

complete -F _tevix tevix
complete -F _tevix_run tevix-run
