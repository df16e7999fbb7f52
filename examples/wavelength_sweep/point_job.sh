#!/bin/sh
# One point of the wavelength sweep as one job of a batch job array, run in this folder:
#   sbatch --array=1-"$(wc -l <wavelengths.txt)" point_job.sh   (Slurm; elsewhere: sh point_job.sh INDEX)
# Each job works in a directory of its own, so that no two machines append to one file;
# the lines are merged once all jobs have ended (docs/sweeps.md); start a new sweep with rm -rf point_[0-9]*.
index=${1:-${SLURM_ARRAY_TASK_ID:-}}                 # which line of wavelengths.txt
[ -n "$index" ] || { echo "usage: sh point_job.sh INDEX" >&2; exit 2; }
lambda=$(sed -n "${index}p" wavelengths.txt)         # this job's wavelength
dir=point_$index                                     # this job's own directory
mkdir -p "$dir" || exit 1
cp vexint.ctr input.txt stack.txt outctl_summary.txt outctl_orders.txt "$dir" || exit 1
cd "$dir" || exit 1
vexint "$lambda" 0 -1 </dev/null >console.txt       # a fresh start in a fresh directory
[ $? -eq 1 ]                                         # a completed run ends with status 1
