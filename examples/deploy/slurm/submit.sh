#!/bin/bash
# Queues the shard array and, dependent on every one of its tasks succeeding,
# the join: ./submit.sh (IMAGE and OUT pass on to both jobs).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"
shards=$(sbatch --parsable --export=ALL shards.sbatch)
sbatch --parsable --export=ALL --dependency="afterok:${shards%%;*}" join.sbatch
