#!/usr/bin/python3
"""Checks examples/deploy: the fields the shard flow depends on in the
Kubernetes manifest and the Slurm scripts, and runs the manifest's own shard
and join commands here (on a few pages) against a single run.

Usage: check_deploy.py SOURCE_DIR VYNREPORT EXAMPLES_BUILD_DIR
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

import yaml

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def container_command(container):
    return " ".join(container.get("command", []) + container.get("args", []))


def check_kubernetes(source, vynreport, examples):
    path = os.path.join(source, "examples/deploy/kubernetes/report-job.yaml")
    with open(path, encoding="utf-8") as f:
        documents = [d for d in yaml.safe_load_all(f) if d]
    jobs = [d for d in documents if d.get("kind") == "Job"]
    shards = [j for j in jobs if j["spec"].get("completionMode") == "Indexed"]
    joins = [j for j in jobs if j["spec"].get("completionMode") != "Indexed"]
    if not check(len(shards) == 1 and len(joins) == 1,
                 f"{path}: expected one Indexed Job and one join Job"):
        return
    shard, join = shards[0], joins[0]
    completions = shard["spec"]["completions"]
    check(shard["spec"].get("parallelism", 1) <= completions, "parallelism beyond completions")
    pod = shard["spec"]["template"]["spec"]
    check(pod.get("restartPolicy") == "Never", "shard pods restart in place")
    command = container_command(pod["containers"][0])
    check(f'--shard "$JOB_COMPLETION_INDEX/{completions}"' in command,
          f"the shard command does not take its shard from JOB_COMPLETION_INDEX of "
          f"{completions}: {command}")
    part = re.search(r'-o "?(\S*\$JOB_COMPLETION_INDEX\S*?\.pdf)"?', command)
    check(part, f"the shard writes no part named by its index: {command}")

    join_pod = join["spec"]["template"]["spec"]
    join_command = container_command(join_pod["containers"][0])
    check("vynreport join" in join_command, f"the join Job runs no join: {join_command}")
    waits = " ".join(container_command(c) for c in join_pod.get("initContainers", []))
    check(shard["metadata"]["name"] in waits and "Complete" in waits and "Failed" in waits,
          "the join does not wait for the shard Job to complete or fail")
    claims = lambda p: {v["persistentVolumeClaim"]["claimName"] for v in p.get("volumes", [])}
    check(claims(pod) and claims(pod) == claims(join_pod), "shards and join share no volume")
    pvcs = [d for d in documents if d.get("kind") == "PersistentVolumeClaim"]
    check(pvcs and "ReadWriteMany" in pvcs[0]["spec"]["accessModes"],
          "the shared volume is not ReadWriteMany")
    images = {c["image"] for c in pod["containers"] + join_pod["containers"]}
    check(images == {"vynreport:latest"}, f"images {images}: expected the Containerfile's")
    if failures:
        return

    # The commands as written, on 8 pages instead of 10,000, with the image's
    # folders mapped onto this build.
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "out")
        os.mkdir(out)
        bindir = os.path.join(scratch, "bin")
        os.mkdir(bindir)
        os.symlink(vynreport, os.path.join(bindir, "vynreport"))
        image_examples = "/opt/repchart/share/repchart/examples"
        mapped = os.path.join(scratch, "examples")
        os.makedirs(os.path.join(mapped, "reports"))
        shutil.copy(os.path.join(source, "examples/reports/w1.dfm"), os.path.join(mapped, "reports"))
        shutil.copy(os.path.join(examples, "w1.db"), mapped)

        def local(text):
            return (text.replace(image_examples, mapped).replace("/out", out)
                    .replace("pages=10000", "pages=8"))

        env = dict(os.environ, PATH=bindir + os.pathsep + os.environ["PATH"])
        for index in range(completions):
            run = subprocess.run(["/bin/sh", "-c", local(" ".join(pod["containers"][0]["args"]))],
                                 env=dict(env, JOB_COMPLETION_INDEX=str(index)),
                                 capture_output=True, text=True)
            if not check(run.returncode == 0, f"shard {index}: {run.stderr}"):
                return
        run = subprocess.run(["/bin/sh", "-c", local(" ".join(join_pod["containers"][0]["args"]))],
                             env=env, capture_output=True, text=True)
        if not check(run.returncode == 0, f"join: {run.stderr}"):
            return
        single = os.path.join(scratch, "single.pdf")
        subprocess.run([vynreport, "print", os.path.join(mapped, "reports/w1.dfm"), "--db",
                        os.path.join(mapped, "w1.db"), "--param", "pages=8", "-q", "-o", single],
                       check=True)
        text = lambda pdf: subprocess.run(["pdftotext", pdf, "-"], capture_output=True,
                                          text=True, check=True).stdout
        check(text(os.path.join(out, "report.pdf")) == text(single),
              "the joined report is not the single run")


def check_slurm(source):
    folder = os.path.join(source, "examples/deploy/slurm")
    with open(os.path.join(folder, "shards.sbatch"), encoding="utf-8") as f:
        shards = f.read()
    array = re.search(r"^#SBATCH --array=0-(\d+)$", shards, re.M)
    if not check(array, "shards.sbatch: no #SBATCH --array=0-N"):
        return
    count = int(array.group(1)) + 1
    check(f"SHARDS=${{SLURM_ARRAY_TASK_COUNT:-{count}}}" in shards,
          "shards.sbatch: the shard count does not follow the array")
    check('--shard "$SLURM_ARRAY_TASK_ID/$SHARDS"' in shards,
          "shards.sbatch: the shard does not come from SLURM_ARRAY_TASK_ID")
    check('-o "/out/part-$SLURM_ARRAY_TASK_ID.pdf"' in shards,
          "shards.sbatch: the part is not named by the task")
    with open(os.path.join(folder, "join.sbatch"), encoding="utf-8") as f:
        join = f.read()
    check("vynreport join /out/part-*.pdf -o /out/report.pdf" in join,
          "join.sbatch: does not join the parts")
    with open(os.path.join(folder, "submit.sh"), encoding="utf-8") as f:
        submit = f.read()
    check(re.search(r"sbatch --parsable [^\n]*shards\.sbatch", submit)
          and re.search(r'--dependency="afterok:\$\{shards%%;\*\}" join\.sbatch', submit),
          "submit.sh: the join is not queued after the shards succeed")
    for name in ("shards.sbatch", "join.sbatch", "submit.sh"):
        run = subprocess.run(["bash", "-n", os.path.join(folder, name)], capture_output=True,
                             text=True)
        check(run.returncode == 0, f"{name}: {run.stderr}")


def check_containerfile(source):
    with open(os.path.join(source, "examples/deploy/Containerfile"), encoding="utf-8") as f:
        text = f.read()
    check(re.search(r"^FROM debian:12 AS build$", text, re.M), "Containerfile: not Debian 12")
    instructions = text.replace("\\\n", " ").splitlines()
    check(any(i.startswith("RUN ") and "./build.sh" in i for i in instructions),
          "Containerfile: does not build with build.sh")
    check('ENTRYPOINT ["vynreport"]' in text, "Containerfile: vynreport is not its program")
    # The image prints what a build machine prints: every font of build.sh's
    # PACKAGES is installed in the stage that runs the reports.
    with open(os.path.join(source, "build.sh"), encoding="utf-8") as f:
        packages = re.search(r"^PACKAGES=\((.*?)^\)", f.read(), re.M | re.S)
    fonts = set(re.findall(r"\bfonts-[a-z0-9-]+", packages.group(1) if packages else ""))
    check(fonts, "build.sh: no fonts in PACKAGES")
    runtime = text.rsplit("\nFROM ", 1)[-1]
    installed = " ".join(i for i in runtime.replace("\\\n", " ").splitlines()
                         if i.startswith("RUN ") and "apt-get install" in i)
    missing = sorted(font for font in fonts if not re.search(rf"(?<![\w-]){font}(?![\w-])", installed))
    check(not missing, f"Containerfile: the image lacks the fonts {missing} of build.sh")


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    source, vynreport, examples = argv[1:]
    check_kubernetes(source, vynreport, examples)
    check_slurm(source)
    check_containerfile(source)
    for failure in failures:
        print(f"check_deploy: {failure}", file=sys.stderr)
    if not failures:
        print("check_deploy: the manifest, the Slurm scripts and the Containerfile hold")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
