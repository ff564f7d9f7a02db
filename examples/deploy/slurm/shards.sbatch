#!/bin/bash
# One shard of W1 at 10,000 pages per array task: task I of 8 prints the I-th
# page range into $OUT/part-I.pdf. Submit with submit.sh, which queues the
# join after every task has succeeded.
#SBATCH --job-name=vynreport-shards
#SBATCH --array=0-7
#SBATCH --cpus-per-task=1
#SBATCH --mem=512M
#SBATCH --time=00:30:00
#SBATCH --output=vynreport-shard-%a.log
set -euo pipefail

# The image of examples/deploy/Containerfile as an Apptainer file
# (apptainer build vynreport.sif docker-daemon://vynreport:latest).
IMAGE=${IMAGE:-vynreport.sif}
# A folder that every node sees (the cluster's shared file system).
OUT=${OUT:-$PWD/vynreport-out}
SHARDS=${SLURM_ARRAY_TASK_COUNT:-8}
EXAMPLES=/opt/repchart/share/repchart/examples

mkdir -p "$OUT"
exec apptainer exec --bind "$OUT:/out" "$IMAGE" \
  vynreport print "$EXAMPLES/reports/w1.dfm" --db "$EXAMPLES/w1.db" --param pages=10000 -q \
  --shard "$SLURM_ARRAY_TASK_ID/$SHARDS" -o "/out/part-$SLURM_ARRAY_TASK_ID.pdf"
