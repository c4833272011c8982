# The instruction-set checks of every program of the table, shared by the Linux and the Windows
# tests. Sourced after lib.bash; $OBJDUMP is the disassembler and program() names each program's
# file. Each program holds no instruction of a set its row's code column leaves out, and holds
# the techniques its row names: variable byte blends (writes blend) or byte-masked stores (writes
# masked, and no blend-writes program holds one), the 256-bit lane-masked stores of the 8-lane
# float-depth span, the horizontal additions of rotation form A. A program with AVX in its code
# column takes the VEX forms.

# The mnemonics of each set beyond SSE2, by the names of the table's code column.
declare -A SET_MNEMONICS=(
  [sse3]='addsubp[sd]|hadd[p][sd]|hsubp[sd]|lddqu|movddup|movshdup|movsldup|fisttp[sl]*|monitor|mwait'
  [ssse3]='pabs[bwd]|palignr|phadd[wd]|phaddsw|phsub[wd]|phsubsw|pmaddubsw|pmulhrsw|pshufb|psign[bwd]'
  [sse4.1]='blendp[sd]|blendvp[sd]|pblendvb|pblendw|dpp[sd]|extractps|insertps|movntdqa|mpsadbw|packusdw|pcmpeqq|pextr[bdq]|pinsr[bdq]|pmaxs[bd]|pmaxu[wd]|pmins[bd]|pminu[wd]|pmovsx[a-z]+|pmovzx[a-z]+|pmuldq|pmulld|ptest|round[ps][sd]|phminposuw'
  [sse4.2]='v?(crc32[bwlq]?|pcmpestr[im]|pcmpistr[im]|pcmpgtq|popcnt)'
  # Any VEX or EVEX encoded instruction: AVX and later.
  [avx]='v[a-z0-9]+'
  [avx2]='vpbroadcast[bwdq]|vperm2i128|vpgather[a-z]+|vgather[a-z]+|vinserti128|vextracti128|vpmaskmov[dq]|vpsllv[dq]|vpsrav[dq]|vpsrlv[dq]'
  [fma]='vfn?m(add|sub)[a-z0-9]*'
)
# Sets the table can allow, in the order their mnemonics are checked.
KNOWN_SETS=(sse3 ssse3 sse4.1 sse4.2 avx avx2 fma)

# Mnemonics of the code. The MinGW linker also places data in the code section (the constructor
# and destructor lists and the exception tables, after the last function): it is not read as code.
mnemonics() {
  "$OBJDUMP" -d --no-show-raw-insn "$1" | awk -F'\t' '
    /^[0-9a-f]+ <.*>:$/ { data = $0 ~ /<(__CTOR_LIST__|__DTOR_LIST__|\.ctors[.0-9]*|\.dtors[.0-9]*|\.gcc_except_table)>:$/ }
    !data && NF >= 2 { split($2, w, " "); print w[1] }' | sort -u
}
forbidden() { # program, regex, description
  local hits
  hits=$(mnemonics "$(program "$1")" | grep -Ex "$2" | tr '\n' ' ' || true)
  [ -z "$hits" ] || fail "facetlab-$1 holds $3 instructions: $hits"
}
required() { # program, regex, description
  mnemonics "$(program "$1")" | grep -Eqx "$2" || fail "facetlab-$1 lacks $3"
}
allows() { [[ " ${CODE[$1]} " == *" $2 "* ]]; } # program, set

check_instruction_sets() {
  local v set left regex vex
  for v in "${VARIANTS[@]}"; do
    left=() regex=""
    for set in "${KNOWN_SETS[@]}"; do
      # Within the VEX encodings an AVX program may hold, AVX2 and FMA are told apart by name.
      allows "$v" "$set" && continue
      left+=("$set")
      regex+="${regex:+|}${SET_MNEMONICS[$set]}"
    done
    for set in ${CODE[$v]}; do
      [ -n "${SET_MNEMONICS[$set]:-}" ] || fail "facetlab-$v: the table allows $set, which these checks do not know"
    done
    [ -z "$regex" ] || forbidden "$v" "$regex" "$(IFS=,; echo "${left[*]}" | sed 's/,/, /g')"
    vex=""
    allows "$v" avx && vex=v
    case "${WRITES[$v]}" in
    blend)
      required "$v" "${vex}pblendvb" "the variable byte blend"
      forbidden "$v" 'v?maskmovdqu' "byte-masked store"
      ;;
    masked) required "$v" "${vex}maskmovdqu" "the byte-masked store" ;;
    *) fail "facetlab-$v: group writes '${WRITES[$v]}' are not known to these checks" ;;
    esac
    [ "${ROTATION[$v]}" != A ] || required "$v" "${vex}haddps" "the horizontal addition of the rotation"
    [ "${FLOAT_LANES[$v]}" != 8 ] || required "$v" 'vmaskmovps' "the 256-bit lane-masked store"
  done
}
