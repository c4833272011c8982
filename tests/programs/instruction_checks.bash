# The instruction-set checks of the four programs, shared by the Linux and the Windows tests.
# Sourced after lib.bash; $OBJDUMP is the disassembler and program() names each program's file.
# Each program holds no instruction beyond its set, and holds the techniques its column names:
# variable byte blends (SSE4.1, AVX), byte-masked stores (SSE3, SSE2), 256-bit lane-masked
# stores (AVX), horizontal additions of the packed rotation (all but SSE2).

sse3='addsubp[sd]|hadd[p][sd]|hsubp[sd]|lddqu|movddup|movshdup|movsldup|fisttp[sl]*|monitor|mwait'
ssse3='pabs[bwd]|palignr|phadd[wd]|phaddsw|phsub[wd]|phsubsw|pmaddubsw|pmulhrsw|pshufb|psign[bwd]'
sse41='blendp[sd]|blendvp[sd]|pblendvb|pblendw|dpp[sd]|extractps|insertps|movntdqa|mpsadbw|packusdw|pcmpeqq|pextr[bdq]|pinsr[bdq]|pmaxs[bd]|pmaxu[wd]|pmins[bd]|pminu[wd]|pmovsx[a-z]+|pmovzx[a-z]+|pmuldq|pmulld|ptest|round[ps][sd]|phminposuw'
sse42='crc32[bwlq]?|pcmpestr[im]|pcmpistr[im]|pcmpgtq|popcnt'
# Any VEX or EVEX encoded instruction: AVX and later.
vex='v[a-z0-9]+'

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

check_instruction_sets() {
  forbidden sse2 "$sse3|$ssse3|$sse41|$sse42|$vex" "SSE3 or later"
  forbidden sse3 "$ssse3|$sse41|$sse42|$vex" "SSSE3 or later"
  forbidden sse41 "$sse42|$vex" "SSE4.2 or VEX-encoded"
  forbidden avx "v?($sse42)|vfn?m(add|sub)[a-z0-9]*|vpbroadcast[bwdq]|vperm2i128|vpgather[a-z]+|vgather[a-z]+|vinserti128|vextracti128|vpmaskmov[dq]|vpsllv[dq]|vpsrav[dq]|vpsrlv[dq]" "AVX2, FMA or SSE4.2"

  required avx 'vpblendvb' "the variable byte blend"
  required sse41 'pblendvb' "the variable byte blend"
  required sse3 'maskmovdqu' "the byte-masked store"
  required sse2 'maskmovdqu' "the byte-masked store"
  required avx 'vmaskmovps' "the 256-bit lane-masked store"
  required avx 'vhaddps' "the horizontal addition of the rotation"
  required sse41 'haddps' "the horizontal addition of the rotation"
  required sse3 'haddps' "the horizontal addition of the rotation"
  forbidden sse41 'v?maskmovdqu' "byte-masked store"
  forbidden avx 'v?maskmovdqu' "byte-masked store"
}
