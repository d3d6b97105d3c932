#!/usr/bin/env bash
# Fails when engine code (system/src, game, iop) includes a stand-in header that is not one of the
# console's API headers below: harness controls (clock mode and events, host roots, output sinks,
# fault injection, device creation) are for the machine set-up, tools and tests only.
set -euo pipefail
cd "$(dirname "$0")/.."
api=(
  platform/cdvd/CdvdRead.h
  platform/ee/Arena.h platform/ee/Cdvd.h platform/ee/Clock.h platform/ee/DmacHandlers.h
  platform/ee/HostThread.h platform/ee/Kernel.h platform/ee/ProgramImage.h platform/ee/Scf.h
  platform/ee/Timer0.h
  platform/gs/DmaDump.h platform/gs/DmaMemory.h platform/gs/Dmac.h platform/gs/GifCodes.h
  platform/gs/GsLib.h platform/gs/GsPsm.h platform/gs/GsRegInfo.h platform/gs/GsRegs.h
  platform/gs/Regs.h platform/gs/VifCodes.h
  platform/facekit/FaceFx.h
  platform/host/HostIo.h
  platform/iop/IopBoot.h platform/iop/IopKernel.h platform/iop/IopModules.h
  platform/ipu/Ipu.h platform/ipu/Mpeg.h
  platform/kbd/UsbKb.h
  platform/mc/Mc.h
  platform/pad/Pad.h
  platform/sif/IopSifRpc.h platform/sif/SifDma.h platform/sif/SifRpc.h platform/sif/SifRpcCalls.h
  platform/spu2/Libsd.h platform/spu2/SdRemote.h
  platform/vu1/Vu1.h platform/vu1/Vu1Code.h
)
status=0
while IFS= read -r line; do
  file=${line%%:*}
  header=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
  ok=0
  for h in "${api[@]}"; do [[ $header == "$h" ]] && ok=1 && break; done
  if [[ $ok == 0 ]]; then
    echo "$file: includes the harness header $header" >&2
    status=1
  fi
done < <(grep -rHE '^\s*#\s*include "platform/' system/src game iop --include='*.cpp' --include='*.h' || true)
# Every API header must hold only the console's side: none of them includes a harness header.
for h in "${api[@]}"; do
  while IFS= read -r inc; do
    ok=0
    for a in "${api[@]}"; do [[ $inc == "$a" ]] && ok=1 && break; done
    if [[ $ok == 0 ]]; then
      echo "$h: an API header includes the harness header $inc" >&2
      status=1
    fi
  done < <(sed -nE 's/^\s*#\s*include "(platform\/[^"]+)".*/\1/p' "$h")
done
[[ $status == 0 ]] && echo "platform API: engine code includes only the console's API headers"
exit $status
