# The instruction-set checks of every program of the table, shared by the Linux and the Windows
# tests. Sourced after lib.bash; $OBJDUMP is the disassembler and binary() names each program's
# file. Each program holds no instruction of a set its row's code column leaves out, and holds
# the techniques its row names: variable byte blends (writes blend) or byte-masked stores (writes
# masked, and no blend-writes program holds one), the 256-bit lane-masked stores of the 8-lane
# float-depth span, the horizontal additions of rotation form A. A program with AVX in its code
# column takes the VEX forms. An ARM program (arch aarch64) holds no fused multiply-add, no SVE
# and no extension beyond its code column, and holds NEON's select (writes select), the pairwise
# additions of rotation form A and frecpe, whose refined value is the estimate of the modes that
# take one.

# The mnemonics of each set beyond SSE2, by the names of the table's code column.
declare -A SET_MNEMONICS=(
  [sse3]='addsubp[sd]|hadd[p][sd]|hsubp[sd]|lddqu|movddup|movshdup|movsldup|fisttp[sl]*|monitor|mwait'
  [ssse3]='pabs[bwd]|palignr|phadd[wd]|phaddsw|phsub[wd]|phsubsw|pmaddubsw|pmulhrsw|pshufb|psign[bwd]'
  [sse4.1]='blendp[sd]|blendvp[sd]|pblendvb|pblendw|dpp[sd]|extractps|insertps|movntdqa|mpsadbw|packusdw|pcmpeqq|pextr[bdq]|pinsr[bdq]|pmaxs[bd]|pmaxu[wd]|pmins[bd]|pminu[wd]|pmovsx[a-z]+|pmovzx[a-z]+|pmuldq|pmulld|ptest|round[ps][sd]|phminposuw'
  [sse4.2]='v?(crc32[bwlq]?|pcmpestr[im]|pcmpistr[im]|pcmpgtq|popcnt)'
  # Any VEX or EVEX encoded instruction: AVX and later.
  [avx]='v[a-z0-9]+'
  [avx2]='vpbroadcast[bwdq]|vperm2i128|vpgather[a-z]+|vgather[a-z]+|vinserti128|vextracti128|vpmaskmov[dq]|vpsllv[dq]|vpsrav[dq]|vpsrlv[dq]'
  # AVX-512 F, BW, VL, DQ: the mnemonics that exist only there (the registers are checked apart).
  [avx512]='k[a-z]+[bwdq]|vpcmpu?[bwdq]|vmovdq[au](8|16|32|64)|vpternlog[dq]|vperm[it]2[a-z]+|vpcompress[a-z]+|vpexpand[a-z]+|vpmov[dqw][bwd]|vpmovu?s[dqw][bwd]|valign[dq]|vpro[lr]v?[dq]|vp(and|andn|or|xor)[dq]|v(insert|extract)[if](32x[48]|64x[24])|vshuf[if](32x4|64x2)|vbroadcast[if](32x[248]|64x[24])|vrcp14[a-z]+|vrsqrt14[a-z]+|vscalef[a-z]+|vgetexp[a-z]+|vgetmant[a-z]+|vfixupimm[a-z]+|vrndscale[a-z]+|vpabsq|vp(max|min)[su]q|vpmullq|vpsraq|vpsravq|vpmovm2[bwdq]|vpmov[bwdq]2m|vcvtt?p[sd]2u[dq]q|vcvtu?qq2p[sd]|vcvtudq2p[sd]'
  [fma]='vfn?m(add|sub)[a-z0-9]*'
  # Sets no row may allow: the scalar BMI, BMI2, LZCNT and F16C conversions, and AVX-512 beyond
  # F, BW, VL and DQ (CD, IFMA, VBMI, VBMI2, VNNI, BITALG, VPOPCNTDQ, BF16, FP16, GFNI, VAES,
  # VPCLMULQDQ, ER, PF, 4FMAPS, 4VNNIW, VP2INTERSECT).
  # (Not tzcnt: GCC and the runtimes write "rep bsf" for a count of trailing zeros of a value known
  # not to be zero, which the disassembler shows as tzcnt and an older processor runs as bsf.)
  [scalar-extras]='andn|bextr|blsi|blsmsk|blsr|bzhi|mulx|pdep|pext|rorx|sarx|shlx|shrx|lzcnt|vcvtph2ps|vcvtps2ph'
  [avx512-extras]='vpconflict[dq]|vplzcnt[dq]|vpbroadcastm[a-z0-9]+|vpmadd52[a-z]+|vpermb|vpermi2b|vpermt2b|vpmultishiftqb|vpcompress[bw]|vpexpand[bw]|vpsh[lr]dv?[wdq]|vpdp[bw][a-z]+|vpopcnt[bwdq]|vpshufbitqmb|vcvtne2ps2bf16|vcvtneps2bf16|vdpbf16ps|v[a-z0-9]*ph|vgf2p8[a-z0-9]+|vaes[a-z]+|vpclmulqdq|vexp2p[sd]|vrcp28[a-z]+|vrsqrt28[a-z]+|v(gather|scatter)pf[a-z0-9]+|v4f[a-z0-9]+|vp4dpwssds?|vp2intersect[dq]'
)
# Sets the table can allow, in the order their mnemonics are checked.
KNOWN_SETS=(sse3 ssse3 sse4.1 sse4.2 avx avx2 avx512 fma scalar-extras avx512-extras)
# The extensions of A64 beyond the base set with Advanced SIMD: the large-system atomics (LSE,
# ARMv8.1), the cryptographic and CRC instructions, the dot products, complex and half-precision
# forms (ARMv8.2 and later). And the fused multiply-adds, which round once where the pixel rules
# round twice: no ARM program may hold them (GCC contracts a * b + c on AArch64 unless told not to),
# nor the fused Newton-Raphson steps frecps and frsqrts (the estimate's step rounds each operation).
declare -A ARM_SET_MNEMONICS=(
  [lse]='ld(add|clr|eor|set|smax|smin|umax|umin)[a-z]*|cas[a-z]*|swp[a-z]*|st(add|clr|eor|set|smax|smin|umax|umin)[a-z]*'
  [crypto]='aes[a-z]+|sha(1|256|512)[a-z0-9]+|sha[0-9]+su[01]|pmull2?|eor3|bcax|rax1|xar|sm[34][a-z0-9]+'
  [crc]='crc32c?[bhwx]'
  [dotprod]='[su]dot|usdot|sudot'
  [v82]='fcmla|fcadd|bf(cvt|dot|mmla)[a-z0-9]*|[su]mmla|frint(32|64)[xz]|fjcvtzs|flagm|cfinv|axflag|xaflag|rmif|setf(8|16)'
  [fma]='fn?m(add|sub)|fml[as](l2?)?|bfml[a-z0-9]*|frecps|frsqrts'
)
ARM_KNOWN_SETS=(lse crypto crc dotprod v82 fma)

# Mnemonics of the code. The MinGW linker also places data in the code section (the constructor
# and destructor lists and the exception tables, after the last function): it is not read as code.
mnemonics() {
  "$OBJDUMP" -d --no-show-raw-insn "$1" | awk -F'\t' '
    /^[0-9a-f]+ <.*>:$/ { data = $0 ~ /<(__CTOR_LIST__|__DTOR_LIST__|\.ctors[.0-9]*|\.dtors[.0-9]*|\.gcc_except_table)>:$/ }
    !data && NF >= 2 { split($2, w, " "); print w[1] }' | sort -u
}
forbidden() { # program, regex, description
  local hits
  hits=$(mnemonics "$(binary "$1")" | grep -Ex "$2" | tr '\n' ' ' || true)
  [ -z "$hits" ] || fail "facetlab-$1 holds $3 instructions: $hits"
}
required() { # program, regex, description
  mnemonics "$(binary "$1")" | grep -Eqx "$2" || fail "facetlab-$1 lacks $3"
}
allows() { [[ " ${CODE[$1]} " == *" $2 "* ]]; } # program, set
# Operands of AVX-512 only: the 512-bit registers, the mask registers, the registers 16 to 31.
avx512_operands() { # program
  "$OBJDUMP" -d --no-show-raw-insn "$(binary "$1")" | grep -Ecm1 '%zmm|%k[0-7]|%[xy]mm(1[6-9]|2[0-9]|3[01])\b' || true
}

# SVE's registers (z0 to z31, the predicates p0 to p15) are told apart by operand.
sve_operands() { # program
  "$OBJDUMP" -d --no-show-raw-insn "$(binary "$1")" | grep -Ecm1 '[[:space:],{]z([0-9]|[12][0-9]|3[01])\.[bhsdq]|[[:space:],]p([0-9]|1[0-5])/[zm]' || true
}
check_arm_instruction_sets() { # program
  local v=$1 set left=() regex=""
  for set in "${ARM_KNOWN_SETS[@]}"; do
    allows "$v" "$set" && continue
    left+=("$set")
    regex+="${regex:+|}${ARM_SET_MNEMONICS[$set]}"
  done
  for set in ${CODE[$v]}; do
    [ "$set" != fma ] && [ -n "${ARM_SET_MNEMONICS[$set]:-}" ] ||
      fail "facetlab-$v: the table allows $set, which these checks do not allow an ARM program"
  done
  forbidden "$v" "$regex" "$(IFS=,; echo "${left[*]}" | sed 's/,/, /g')"
  [ "$(sve_operands "$v")" = 0 ] || fail "facetlab-$v holds instructions on SVE registers"
  case "${WRITES[$v]}" in
  select) required "$v" 'bsl|bit|bif' "NEON's per-lane select" ;;
  *) fail "facetlab-$v: group writes '${WRITES[$v]}' are not known to these checks on ARM" ;;
  esac
  [ "${ROTATION[$v]}" != A ] || required "$v" 'faddp' "the pairwise addition of the rotation"
  required "$v" 'frecpe' "the reciprocal estimate"
}

check_instruction_sets() {
  local v set left regex vex
  for v in "${PROGRAMS[@]}"; do
    if [ "${ARCH[$v]}" = aarch64 ]; then
      check_arm_instruction_sets "$v"
      continue
    fi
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
    lanemask)
      if allows "$v" avx512; then
        required "$v" 'vmovdqu32' "the mask-register store"
      else
        required "$v" 'vpmaskmovd' "the 256-bit lane-masked store"
      fi
      required "$v" 'vpgatherdd' "the texel gather"
      forbidden "$v" 'v?maskmovdqu' "byte-masked store"
      ;;
    *) fail "facetlab-$v: group writes '${WRITES[$v]}' are not known to these checks" ;;
    esac
    [ "${ROTATION[$v]}" != A ] || required "$v" "${vex}haddps" "the horizontal addition of the rotation"
    [ "${FLOAT_LANES[$v]}" != 8 ] || [ "${WRITES[$v]}" = lanemask ] ||
      required "$v" 'vmaskmovps' "the 256-bit lane-masked store"
    # AVX-512's registers are told apart by operand, not by name.
    if allows "$v" avx512; then
      [ "$(avx512_operands "$v")" != 0 ] || fail "facetlab-$v holds no instruction on AVX-512 registers"
    elif allows "$v" avx; then
      [ "$(avx512_operands "$v")" = 0 ] || fail "facetlab-$v holds instructions on AVX-512 registers"
    fi
  done
}
