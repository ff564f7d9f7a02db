#!/bin/bash
# Joins the parts of shards.sbatch into $OUT/report.pdf once every array task
# has succeeded (submit.sh queues it with --dependency=afterok).
#SBATCH --job-name=vynreport-join
#SBATCH --cpus-per-task=1
#SBATCH --mem=512M
#SBATCH --time=00:10:00
#SBATCH --output=vynreport-join.log
set -euo pipefail

IMAGE=${IMAGE:-vynreport.sif}
OUT=${OUT:-$PWD/vynreport-out}

exec apptainer exec --bind "$OUT:/out" "$IMAGE" \
  sh -c 'exec vynreport join /out/part-*.pdf -o /out/report.pdf'
