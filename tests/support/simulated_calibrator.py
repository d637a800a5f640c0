"""A calibrator for the tests of programs and packages: hvcsim on a pty in a folder of its own,
the driver registered in a hive of that folder, and the environment a host needs to reach the
simulator on COM1 without touching the user's hive or home.

    with SimulatedCalibrator(folder, hvcsim, fci) as calibrator:
        subprocess.run([...], env=calibrator.env)
        calibrator.field_run(seed=3)
"""
import os
import signal
import subprocess


class SimulatedCalibrator:
    def __init__(self, folder, hvcsim, fci, *options, port=1, module=None, paced_by_replies=True, paced_line=False):
        self.folder = folder
        self.hvcsim = hvcsim
        self.fci = fci
        self.link = os.path.join(folder, "com%d" % port)
        self.memory = os.path.join(folder, "memory")
        home = os.path.join(folder, "home")
        os.makedirs(home, exist_ok=True)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("FCI_")}
        self.env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "xdg"),
                        FCI_REGISTRY=os.path.join(folder, "registry.sqlite"))
        self.env["FCI_COM%d" % port] = self.link
        # Registered by the fci given, with its own default module unless one is named.
        self.registered = self.run_fci("register", *([module] if module else []))
        # The driver waits for the replies instead of its fixed pauses: the same exchanges, in
        # a fraction of the time.
        if paced_by_replies:
            self.run_fci("settings", "set", "ReplyDriven", "1")
        # The line passes bytes at once unless it is to be paced as a cable at 9600 baud is.
        self.process = subprocess.Popen(
            [hvcsim, "--link", self.link, "--memory", self.memory, *([] if paced_line else ["--no-pacing"]), *options],
            stdout=subprocess.PIPE, text=True, env=self.env)
        ready = self.process.stdout.readline().strip()
        if ready != "ready " + self.link:
            self.stop()
            raise AssertionError("hvcsim said %r" % ready)

    def run_fci(self, *arguments):
        """fci with this calibrator's environment; fails the test unless it exits 0."""
        run = subprocess.run([self.fci, *arguments], env=self.env, capture_output=True, text=True, timeout=300)
        if run.returncode != 0:
            raise AssertionError("fci %s: exit %d\n%s%s" % (" ".join(arguments), run.returncode, run.stdout,
                                                             run.stderr))
        return run.stdout

    def field_run(self, seed=1):
        """The simulated technician runs every stored procedure and writes its results."""
        subprocess.run([self.hvcsim, "field-run", "--memory", self.memory, "--seed", str(seed)], check=True,
                       capture_output=True, env=self.env, timeout=60)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.stop()
