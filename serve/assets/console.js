// The machine page's chart: counts and amounts per day from the JSON its canvas names.
"use strict";
(function () {
  const canvas = document.getElementById("daily");
  if (!canvas) return;
  const note = document.getElementById("daily-note");
  fetch(canvas.dataset.src, { credentials: "same-origin" })
    .then((response) => {
      if (!response.ok) throw new Error("HTTP " + response.status);
      return response.json();
    })
    .then((data) => {
      new Chart(canvas, {
        type: "bar",
        data: {
          labels: data.days.map((d) => d.day),
          datasets: [
            {
              type: "bar",
              label: canvas.dataset.count,
              data: data.days.map((d) => d.count),
              yAxisID: "count",
              order: 1,
              backgroundColor: "#4e79a7",
            },
            {
              type: "line",
              label: canvas.dataset.amount,
              data: data.days.map((d) => d.amount_hundredths / 100),
              yAxisID: "amount",
              order: 0,
              borderColor: "#e15759",
              backgroundColor: "#e15759",
              pointRadius: 2,
            },
          ],
        },
        options: {
          responsive: true,
          maintainAspectRatio: false,
          animation: false,
          scales: {
            count: { type: "linear", position: "left", beginAtZero: true, ticks: { precision: 0 } },
            amount: { type: "linear", position: "right", beginAtZero: true, grid: { drawOnChartArea: false } },
          },
        },
      });
      if (data.undated > 0) note.textContent = data.undated + " " + canvas.dataset.undated;
    })
    .catch(() => {
      note.textContent = canvas.dataset.failed;
    });
})();
