# The instruction-set checks of the programs, shared by the Linux and the Windows tests.
# Sourced after lib.bash; $OBJDUMP is the disassembler and program() names each program's file.
# Each program holds no instruction beyond its set, and holds the techniques its column names:
# variable byte blends (SSE4.1, AVX), byte-masked stores (SSE3, SSE2), 256-bit lane-masked
# stores (AVX), horizontal additions of the packed rotation (all but SSE2); lane-masked stores and
# gathers (AVX2, AVX-512). Only the programs in VARIANTS are checked (the Windows build has four).

sse3='addsubp[sd]|hadd[p][sd]|hsubp[sd]|lddqu|movddup|movshdup|movsldup|fisttp[sl]*|monitor|mwait'
ssse3='pabs[bwd]|palignr|phadd[wd]|phaddsw|phsub[wd]|phsubsw|pmaddubsw|pmulhrsw|pshufb|psign[bwd]'
sse41='blendp[sd]|blendvp[sd]|pblendvb|pblendw|dpp[sd]|extractps|insertps|movntdqa|mpsadbw|packusdw|pcmpeqq|pextr[bdq]|pinsr[bdq]|pmaxs[bd]|pmaxu[wd]|pmins[bd]|pminu[wd]|pmovsx[a-z]+|pmovzx[a-z]+|pmuldq|pmulld|ptest|round[ps][sd]|phminposuw'
sse42='crc32[bwlq]?|pcmpestr[im]|pcmpistr[im]|pcmpgtq|popcnt'
# Any VEX or EVEX encoded instruction: AVX and later.
vex='v[a-z0-9]+'
fma='vfn?m(add|sub)[a-z0-9]*'
# Scalar sets no program is built for (BMI, BMI2, LZCNT, F16C conversions).
scalar_extras='andn|bextr|blsi|blsmsk|blsr|tzcnt|bzhi|mulx|pdep|pext|rorx|sarx|shlx|shrx|lzcnt|vcvtph2ps|vcvtps2ph'
# AVX-512 instructions of the mnemonics that exist only there (registers are checked apart).
avx512_only='k[a-z]+[bwdq]|vpcmpu?[bwdq]|vmovdq[au](8|16|32|64)|vpternlog[dq]|vperm[it]2[a-z]+|vpcompress[a-z]+|vpexpand[a-z]+|vpmov[dqw][bwd]|vpmovu?s[dqw][bwd]|valign[dq]|vpro[lr]v?[dq]|vp(and|andn|or|xor)[dq]|v(insert|extract)[if](32x[48]|64x[24])|vshuf[if](32x4|64x2)|vbroadcast[if](32x[248]|64x[24])|vrcp14[a-z]+|vrsqrt14[a-z]+|vscalef[a-z]+|vgetexp[a-z]+|vgetmant[a-z]+|vfixupimm[a-z]+|vrndscale[a-z]+|vpabsq|vp(max|min)[su]q|vpmullq|vpsraq|vpsravq|vpmovm2[bwdq]|vpmov[bwdq]2m|vcvtt?p[sd]2u[dq]q|vcvtu?qq2p[sd]|vcvtudq2p[sd]'
# AVX-512 beyond F, BW, VL and DQ: CD, IFMA, VBMI, VBMI2, VNNI, BITALG, VPOPCNTDQ, BF16, FP16,
# GFNI, VAES, VPCLMULQDQ, ER, PF, 4FMAPS, 4VNNIW, VP2INTERSECT.
avx512_extras='vpconflict[dq]|vplzcnt[dq]|vpbroadcastm[a-z0-9]+|vpmadd52[a-z]+|vpermb|vpermi2b|vpermt2b|vpmultishiftqb|vpcompress[bw]|vpexpand[bw]|vpsh[lr]dv?[wdq]|vpdp[bw][a-z]+|vpopcnt[bwdq]|vpshufbitqmb|vcvtne2ps2bf16|vcvtneps2bf16|vdpbf16ps|v[a-z0-9]*ph|vgf2p8[a-z0-9]+|vaes[a-z]+|vpclmulqdq|vexp2p[sd]|vrcp28[a-z]+|vrsqrt28[a-z]+|v(gather|scatter)pf[a-z0-9]+|v4f[a-z0-9]+|vp4dpwssds?|vp2intersect[dq]'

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
# Operands of AVX-512 only: the 512-bit registers, the mask registers, the registers 16 to 31.
avx512_operands() { # program
  "$OBJDUMP" -d --no-show-raw-insn "$(program "$1")" | grep -Ecm1 '%zmm|%k[0-7]|%[xy]mm(1[6-9]|2[0-9]|3[01])\b' || true
}
has_variant() { [[ " ${VARIANTS[*]} " == *" $1 "* ]]; }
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
  forbidden avx "$scalar_extras" "BMI, LZCNT or F16C"

  if has_variant avx2; then
    forbidden avx2 "v?($sse42)|$fma|$scalar_extras|$avx512_only|$avx512_extras" "SSE4.2, FMA, BMI or AVX-512"
    [ "$(avx512_operands avx2)" = 0 ] || fail "facetlab-avx2 holds instructions on AVX-512 registers"
    required avx2 'vpmaskmovd' "the 256-bit lane-masked store"
    required avx2 'vpgatherdd' "the texel gather"
    required avx2 'vhaddps' "the horizontal addition of the rotation"
    forbidden avx2 'v?maskmovdqu' "byte-masked store"
  fi
  if has_variant avx512; then
    forbidden avx512 "v?($sse42)|$fma|$scalar_extras|$avx512_extras" "SSE4.2, FMA, BMI or AVX-512 beyond F, BW, VL, DQ"
    [ "$(avx512_operands avx512)" != 0 ] || fail "facetlab-avx512 holds no instruction on AVX-512 registers"
    required avx512 'vmovdqu32' "the mask-register store"
    required avx512 'vpgatherdd' "the texel gather"
    required avx512 'vhaddps' "the horizontal addition of the rotation"
    forbidden avx512 'v?maskmovdqu' "byte-masked store"
  fi
}
