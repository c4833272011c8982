#!/usr/bin/env bash
# Every aligned vector access to the stack in the Windows programs lies in a frame realigned to
# at least its width. Windows starts threads and callbacks on stacks aligned to 4 bytes only, so
# the programs are compiled to assume just that (-mincoming-stack-boundary=2): a function that
# keeps a 16-, 32- or 64-byte aligned local or spill realigns its frame (and esp, -16, -32 or
# -64). An aligned move (movaps, movdqa, vmovdqa, vmovdqa32/64, ...) or a legacy SSE operation
# with a 16-byte memory operand relative to esp or ebp in a function that does not realign that
# far would fault on such a stack. The run-time side: stack_alignment.sh, and the images tests,
# which draw every mode on threads.
# Usage: stack_frames.sh WINDOWS_BUILD SAMPLE_MODEL OBJDUMP
source "$(dirname "$0")/../programs/lib.bash"
OBJDUMP=${3:-}
[ -n "$OBJDUMP" ] && command -v "$OBJDUMP" >/dev/null ||
  { echo "SKIP: the MinGW disassembler (i686-w64-mingw32-objdump) is not installed"; exit 0; }
BUILD=$(cd "$BUILD" && pwd)
cd "$WORK"

# Reads the disassembly (AT&T operands) and prints one line per function that realigns its frame
# ("realigns NAME BYTES") and one per aligned stack access beyond its frame's alignment
# ("misaligned NAME: INSTRUCTION"). A function's .cold part runs on its frame.
scan() {
  awk -F'\t' '
    function flush(   i) {
      for (i = 0; i < count; i++) if (need[i] > frame) print "misaligned " name ": " text[i]
      count = 0
    }
    /^[0-9a-f]+ <.*>:$/ {
      flush()
      name = $0
      sub(/^[0-9a-f]+ </, "", name)
      sub(/>:$/, "", name)
      parent = name
      sub(/\.cold(\.[0-9]+)?$/, "", parent)
      frame = (parent != name && parent in realigned) ? realigned[parent] : 4
      next
    }
    NF < 2 { next }
    {
      instruction = $2
      if (instruction ~ /^and +\$0xffffff[0-9a-f]0,%esp$/) {
        low = substr(instruction, index(instruction, "0xffffff") + 8, 2)
        frame = low == "f0" ? 16 : low == "e0" ? 32 : low == "c0" ? 64 : low == "80" ? 128 : frame
        realigned[name] = frame
        print "realigns " name " " frame
        next
      }
      if (instruction !~ /\(%e(sp|bp)/) next
      width = instruction ~ /%zmm/ ? 64 : instruction ~ /%ymm/ ? 32 : instruction ~ /%xmm/ ? 16 : 0
      if (width == 0) next
      split(instruction, words, " ")
      mnemonic = words[1] ~ /^\{/ ? words[2] : words[1]
      required = 0
      if (mnemonic ~ /^v?mov(dqa|aps|apd|ntdq|ntps|ntpd|ntdqa)$/ || mnemonic ~ /^vmovdqa(32|64)$/)
        required = width
      # Legacy SSE (not VEX or EVEX encoded): a 16-byte memory operand must be aligned, except in
      # the unaligned moves and the forms that read or write 8 bytes or less.
      else if (mnemonic !~ /^v/ &&
               mnemonic !~ /^(movup[sd]|movdqu|lddqu|mov[dq]|movs[sd]|mov[lh]p[sd]|movddup|pinsr[bwdq]|pextr[bwdq]|insertps|extractps|pmov[sz]x[a-z]+|cvtsi2s[sd]l?|cvtt?s[sd]2si|cvtss2sd|cvtsd2ss|cvtps2pd|cvtdq2pd|cvtpi2p[sd]|u?comis[sd]|[a-z]+s[sd])$/)
        required = 16
      if (required) { need[count] = required; text[count] = instruction; count++ }
    }
    END { flush() }'
}

# The scan itself, on a fixture: an unrealigned movaps, a 64-byte move in a frame realigned to
# 32 and in that function's .cold part are caught; the 32-byte move there, the VEX addition and
# the scalar SSE operation are not.
printf '%s\n' '00401000 <_plain>:' $'  401000:\tsub    $0x2c,%esp' $'  401003:\tmovaps %xmm0,0x10(%esp)' \
  '00401100 <_wide>:' $'  401100:\tand    $0xffffffe0,%esp' $'  401103:\tvmovdqa %ymm0,0x20(%esp)' \
  $'  401109:\tvmovdqa64 %zmm0,0x40(%esp)' $'  401111:\tvpaddd 0x40(%esp),%ymm1,%ymm1' \
  $'  401117:\taddss  0x4(%ebp),%xmm1' '00401200 <_wide.cold>:' $'  401200:\tvmovdqa64 %zmm1,-0x40(%ebp)' |
  scan >fixture.txt
printf '%s\n' 'misaligned _plain: movaps %xmm0,0x10(%esp)' 'realigns _wide 32' \
  'misaligned _wide: vmovdqa64 %zmm0,0x40(%esp)' 'misaligned _wide.cold: vmovdqa64 %zmm1,-0x40(%ebp)' >expected.txt
cmp -s fixture.txt expected.txt || fail "the scan of the fixture gave: $(cat fixture.txt)"

for v in "${PROGRAMS[@]}"; do
  exe=$BUILD/facetlab-$v.exe
  [ -f "$exe" ] || { fail "$exe is missing"; continue; }
  "$OBJDUMP" -d --no-show-raw-insn "$exe" >code.txt
  scan <code.txt >scan.txt
  functions=$(grep -c '^[0-9a-f]* <.*>:$' code.txt || true)
  [ "$functions" -gt 0 ] || fail "no functions in the disassembly of facetlab-$v.exe"
  if grep -q '^misaligned ' scan.txt; then
    fail "facetlab-$v.exe: aligned stack accesses beyond their frame's alignment:"
    sed -n 's/^misaligned /  /p' scan.txt | head -20
  fi
  realigned=$(awk '$1 == "realigns" { n[$3]++ } END { printf "16: %d, 32: %d, 64: %d", n[16], n[32], n[64] }' scan.txt)
  echo "facetlab-$v.exe: $functions functions, frames realigned to $realigned"
done
finish
